#include "app/fontconfigwarmup.h"

#include <fontconfig/fontconfig.h>

#include <system_error>

FontconfigWarmUp::FontconfigWarmUp()
{
    try {
        m_thread = std::thread([] { FcInit(); });
    } catch (const std::system_error &) {
        // No thread to spare: Qt loads the configuration itself when it first needs a font.
    }
}

FontconfigWarmUp::~FontconfigWarmUp()
{
    wait();
}

void FontconfigWarmUp::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}
