#pragma once

#include <thread>

// Loads fontconfig's configuration and font cache on a thread of its own, so that the work
// overlaps the program's connection to the display instead of holding up the window's first
// map when the first control lays out its text. Only fontconfig's own initialisation runs
// there, which fontconfig makes safe from any thread; Qt's font database stays on the
// user-interface thread.
class FontconfigWarmUp
{
public:
    FontconfigWarmUp();
    ~FontconfigWarmUp();
    FontconfigWarmUp(const FontconfigWarmUp &) = delete;
    FontconfigWarmUp &operator=(const FontconfigWarmUp &) = delete;

    // Waits until the configuration is loaded. Called before the first font is used, so the
    // user-interface thread takes the finished configuration instead of loading a second one
    // in parallel.
    void wait();

private:
    std::thread m_thread;
};
