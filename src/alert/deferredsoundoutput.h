#pragma once

#include "alert/soundoutput.h"

#include <functional>
#include <memory>

// Stands for a sound output that is opened only when start() is called or the first sound is
// asked for, whichever comes first, so that opening it does not delay the window's first showing.
// Not thread-safe: used from the user-interface thread only.
class DeferredSoundOutput final : public SoundOutput
{
public:
    using Opener = std::function<std::unique_ptr<SoundOutput>()>;

    explicit DeferredSoundOutput(Opener open) : m_open(std::move(open)) {}

    // Opens the real output now, once; later calls do nothing.
    void start()
    {
        if (m_open) {
            m_output = m_open();
            m_open = nullptr;
            if (m_output) {
                connect(m_output.get(), &SoundOutput::outputFailed, this,
                        &SoundOutput::outputFailed);
                connect(m_output.get(), &SoundOutput::fileUnplayable, this,
                        &SoundOutput::fileUnplayable);
            }
        }
    }

    void playFile(const QString &path) override
    {
        start();
        if (m_output)
            m_output->playFile(path);
    }

    void playSystemSound() override
    {
        start();
        if (m_output)
            m_output->playSystemSound();
    }

    // Nothing plays before the output is opened, so there is nothing to stop.
    void stop() override
    {
        if (m_output)
            m_output->stop();
    }

    void checkFile(const QString &path) override
    {
        start();
        if (m_output)
            m_output->checkFile(path);
    }

private:
    Opener m_open;
    std::unique_ptr<SoundOutput> m_output;
};
