/*
 * Turns decoder records and timer ticks into banner changes, through the shared monitor state; the
 * banner is redrawn only when senderDetected flips.
 */
#include "status/senderwatchdog.h"

#include "status/statusbanner.h"

SenderWatchdog::SenderWatchdog(MonitorState &state, const Clock &clock, QLabel &banner)
    : m_state(state), m_clock(clock), m_banner(banner)
{
}

void SenderWatchdog::senderHeard(const QString &version)
{
    // Stamped before the early return, so each record restarts the silence.
    m_state.lastBroadcastMs = m_clock.elapsedMs();
    m_state.senderVersion = version;
    if (m_state.senderDetected)
        return;
    m_state.senderDetected = true;
    ShowBanner(m_banner, BannerState::BannerDetected, m_state.senderVersion);
}

void SenderWatchdog::tick()
{
    if (!m_state.listening || !m_state.senderDetected)
        return;
    const qint64 silenceMs = m_clock.elapsedMs() - m_state.lastBroadcastMs;
    // A silence of exactly 15120 ms still passes; 15121 ms does not.
    if (silenceMs <= SilenceLimit.count())
        return;
    m_state.senderDetected = false;
    ShowBanner(m_banner, BannerState::BannerNoBroadcast);
}
