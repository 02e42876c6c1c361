#pragma once

#include "base/clock.h"
#include "base/monitorstate.h"

#include <QString>

#include <chrono>

class QLabel;

// Longest silence of the decoder, while listening, before the banner stops announcing it.
inline constexpr std::chrono::milliseconds SilenceLimit{15120};

// Keeps the banner's word on the decoder: announced at its first record after a listen began or
// after a silence, declared silent once no record came for longer than SilenceLimit. Silence is
// measured on the monotonic clock, so a wall-clock step (daylight saving, an adjustment) neither
// holds "detected" on screen nor cuts a silence short.
class SenderWatchdog
{
public:
    SenderWatchdog(MonitorState &state, const Clock &clock, QLabel &banner);

    // A record of the decoder was accepted; version is its version field, as received.
    void senderHeard(const QString &version);
    // One timer tick; acts only while listening and while the decoder counts as heard.
    void tick();

private:
    MonitorState &m_state;
    const Clock &m_clock;
    QLabel &m_banner;
};
