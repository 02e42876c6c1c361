#include "alert/alertcontroller.h"

#include <QTimer>

#include <array>
#include <optional>

namespace {

constexpr std::array<int, 4> IntervalsMs = {1000, 2000, 5000, 10000};
constexpr std::array<quint16, 6> DurationsSeconds = {10, 30, 60, 120, 300, 0};

std::optional<int> intervalMs(int index)
{
    if (index < 0 || index >= int(IntervalsMs.size()))
        return std::nullopt;
    return IntervalsMs[std::size_t(index)];
}

std::optional<quint16> durationSeconds(int index)
{
    if (index < 0 || index >= int(DurationsSeconds.size()))
        return std::nullopt;
    return DurationsSeconds[std::size_t(index)];
}

} // namespace

AlertController::AlertController(MonitorState &state, QTimer &timer,
                                 std::shared_ptr<const Clock> clock,
                                 std::shared_ptr<SoundOutput> sound, QObject *parent)
    : QObject(parent), m_state(state), m_timer(timer), m_clock(std::move(clock)),
      m_sound(std::move(sound)), m_playOutLimit(this)
{
    m_playOutLimit.setObjectName(QStringLiteral("playOutLimit"));
    m_playOutLimit.setSingleShot(true);
    m_playOutLimit.setInterval(PlayOutLimitMs);
    connect(&m_playOutLimit, &QTimer::timeout, this, &AlertController::stopSound);
}

void AlertController::playAlertSound()
{
    // A new sound is not the one that was playing out.
    m_playOutLimit.stop();
    if (!m_sound)
        return;
    // Whether the file is still there is for the output to find out: a look at it from here
    // would freeze the window while its network mount hangs.
    if (m_state.soundFile.isEmpty())
        m_sound->playSystemSound();
    else
        m_sound->playFile(m_state.soundFile);
}

void AlertController::alertRecordArrived(bool soundAllowed)
{
    if (!soundAllowed || m_timer.isActive())
        return;
    playAlertSound();
    setTimerEnabled(true);
    setMutePictureShown(true);
    m_state.alertStartMs = m_clock->elapsedMs();
}

void AlertController::tick()
{
    // The tick that ends an alert sounds too.
    playAlertSound();
    if (m_state.testMode || m_state.alertDuration == 0)
        return;
    // Measured on the monotonic clock, so a wall-clock step neither ends an alert early nor
    // lets it run on for an hour.
    const qint64 endMs = m_state.alertStartMs + qint64(m_state.alertDuration) * 1000;
    if (m_clock->elapsedMs() > endMs)
        stopAlert();
}

void AlertController::stopAlert()
{
    setTimerEnabled(false);
    setMutePictureShown(false);
    m_playOutLimit.start();
}

void AlertController::mute()
{
    m_state.testMode = false;
    stopAlert();
    stopSound();
}

void AlertController::stopSound()
{
    m_playOutLimit.stop();
    if (m_sound)
        m_sound->stop();
}

void AlertController::soundFileChosen()
{
    if (m_sound && !m_state.soundFile.isEmpty())
        m_sound->checkFile(m_state.soundFile);
}

void AlertController::applyIntervalChoice(int index)
{
    const std::optional<int> ms = intervalMs(index);
    // QTimer restarts its period even when given the interval it has; keep the period running.
    if (ms && *ms != m_timer.interval())
        m_timer.setInterval(*ms);
}

void AlertController::changeInterval(int index)
{
    // Stopping and starting again makes the next sound come one full new interval from now,
    // also when the interval did not change.
    const bool wasEnabled = m_timer.isActive();
    setTimerEnabled(false);
    applyIntervalChoice(index);
    setTimerEnabled(wasEnabled);
}

void AlertController::applyDurationChoice(int index)
{
    if (index == TestDurationIndex) {
        setTimerEnabled(true);
        m_state.testMode = true;
    } else if (const std::optional<quint16> seconds = durationSeconds(index)) {
        m_state.alertDuration = *seconds;
    }
}

void AlertController::changeDuration(int index)
{
    // Leaving the test leaves the mute picture as it is: an alert that showed it during the test
    // keeps it shown until it is clicked or the next alert ends.
    if (m_state.testMode) {
        m_state.testMode = false;
        setTimerEnabled(false);
        m_playOutLimit.start();
    }
    if (index == TestDurationIndex)
        playAlertSound();
    applyDurationChoice(index);
}

void AlertController::setTimerEnabled(bool enabled)
{
    // QTimer::start() restarts a running timer; enabling one that runs must leave its period.
    if (enabled && !m_timer.isActive())
        m_timer.start();
    else if (!enabled)
        m_timer.stop();
}

void AlertController::setMutePictureShown(bool shown)
{
    if (shown == m_mutePictureShown)
        return;
    m_mutePictureShown = shown;
    Q_EMIT mutePictureShownChanged(shown);
}
