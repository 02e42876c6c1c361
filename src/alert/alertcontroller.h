#pragma once

#include "alert/soundoutput.h"
#include "base/clock.h"
#include "base/monitorstate.h"

#include <QObject>
#include <QTimer>

#include <memory>

// Sounds the alert and repeats it on the alert timer until its duration has passed or it is
// muted; also runs the sound test. It knows no widgets: the window hands it the list indexes and
// the "allow sound" state, and shows the mute picture in place of the check box while told to.
// A mute silences the sound that is playing at once. When the repetition ends by itself (the
// duration has passed, or the test is left), the sound that is playing may play out, but for
// PlayOutLimitMs at most: a long sound file would otherwise go on for as long as it lasts.
class AlertController : public QObject
{
    Q_OBJECT

public:
    static constexpr int TestDurationIndex = 6;
    static constexpr int PlayOutLimitMs = 5000;

    // The timer is the window's alert timer; the controller alone starts and stops it, and the
    // window calls tick() on each of its timeouts. A null sound output plays nothing.
    AlertController(MonitorState &state, QTimer &timer, std::shared_ptr<const Clock> clock,
                    std::shared_ptr<SoundOutput> sound, QObject *parent = nullptr);

    void playAlertSound();
    void alertRecordArrived(bool soundAllowed);
    void tick();
    void stopAlert();
    void mute();
    // Cuts off the sound that is playing, whether or not an alert repeats; the repetition goes
    // on at its next tick.
    void stopSound();
    // The user chose the sound file now in the state: it is looked at away from this thread, so
    // that a file that cannot be played is reported now rather than at the next alert.
    void soundFileChosen();

    // apply*: what the restored choices need at start-up. change*: the user picked an item.
    void applyIntervalChoice(int index);
    void changeInterval(int index);
    void applyDurationChoice(int index);
    void changeDuration(int index);

    bool isMutePictureShown() const { return m_mutePictureShown; }

Q_SIGNALS:
    // The mute picture and the "allow sound" box share one spot; shown means the picture is.
    void mutePictureShownChanged(bool shown);

private:
    void setTimerEnabled(bool enabled);
    void setMutePictureShown(bool shown);

    MonitorState &m_state;
    QTimer &m_timer;
    std::shared_ptr<const Clock> m_clock;
    std::shared_ptr<SoundOutput> m_sound;
    bool m_mutePictureShown = false;
    // Runs while a sound plays out after the repetition ended, and then cuts it off. A child of
    // the controller, where tests find it by its name.
    QTimer m_playOutLimit;
};
