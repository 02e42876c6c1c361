/*
 * Checks the controller that repeats an alert sound until its duration ends, the user mutes it or
 * a test is called off. A real timer is handed to the controller, but the tests call tick()
 * themselves and move a manual clock, so no test waits for real seconds. The rig names the
 * controller's state from three flags: timer running, test mode and mute picture. A recording
 * output counts plays, stops and file checks. Methods named apply restore a setting quietly, while
 * those named change act as a user's choice.
 */
#include "alert/alertcontroller.h"
#include "support/manualclock.h"
#include "support/recordingsound.h"

#include <QDir>
#include <QFile>
#include <QProperty>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Positions in the list of durations: 0 gives ten seconds, 1 gives thirty, and 6 starts the test,
// which has no duration of its own.
constexpr int TestIndex = 6;
constexpr int ThirtySecondsIndex = 1;
constexpr int TenSecondsIndex = 0;

// A controller with its timer, a clock that moves only when told and a sound output that
// records. timerSwitches counts starts and stops of the timer, so a period that runs on can be
// told from one that restarted.
struct Rig
{
    // The controller is given this state and the timer below, so both are declared before it and
    // outlive it.
    MonitorState state;
    QTimer timer;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<RecordingSound> sound = std::make_shared<RecordingSound>();
    AlertController alert{state, timer, clock, sound};
    int timerSwitches = 0;
    // Kept as a member because the notification ends when this object goes. Being declared last it
    // is destroyed first, so the timer's own end cannot reach a counter that is already gone. A
    // restart shows as off and on, two switches.
    QPropertyNotifier switchNotifier =
        timer.bindableActive().addNotifier([this] { ++timerSwitches; });

    Rig() { timer.setInterval(1000); }

    // Leaves the rig in one of the controller's states, with nothing recorded yet.
    void enter(const QString &name)
    {
        // Sets ten seconds without starting the timer or playing a sound, so each state begins
        // with the same known duration.
        alert.applyDurationChoice(TenSecondsIndex);
        if (name == QLatin1String("Alerting")) {
            alert.alertRecordArrived(true);
        } else if (name == QLatin1String("Testing")) {
            alert.changeDuration(TestIndex);
        } else if (name == QLatin1String("Testing with mute picture")) {
            // A test chosen during an alert keeps the mute picture, unlike a test started from
            // quiet.
            alert.alertRecordArrived(true);
            alert.changeDuration(TestIndex);
        } else if (name == QLatin1String("Quiet with mute picture")) {
            // Leaving that test by choosing a duration stops the timer but keeps the picture, the
            // one way here into this state.
            alert.alertRecordArrived(true);
            alert.changeDuration(TestIndex);
            alert.changeDuration(TenSecondsIndex);
        }
        // A failed comparison returns from this function only; callers ask currentTestFailed()
        // before they go on.
        QCOMPARE(stateName(), name);
        // Reaching the state may itself have played sounds and switched the timer. Both records
        // are wiped so that a test sees only its own events.
        sound->clear();
        timerSwitches = 0;
    }

    // One of the events of the transition table.
    void apply(const QString &event)
    {
        if (event == QLatin1String("alert allowed")) {
            alert.alertRecordArrived(true);
        } else if (event == QLatin1String("alert not allowed")) {
            alert.alertRecordArrived(false);
        } else if (event == QLatin1String("tick")) {
            clock->advanceMs(1000);
            alert.tick();
        } else if (event == QLatin1String("tick past the end")) {
            // 31 seconds lie past the end for a duration of ten seconds as well as for one of
            // thirty.
            clock->advanceMs(31'000);
            alert.tick();
        } else if (event == QLatin1String("mute clicked")) {
            alert.mute();
        } else if (event == QLatin1String("sound stopped")) {
            alert.stopSound();
        } else if (event == QLatin1String("test chosen")) {
            alert.changeDuration(TestIndex);
        } else if (event == QLatin1String("30 s chosen")) {
            alert.changeDuration(ThirtySecondsIndex);
            QCOMPARE(state.alertDuration, quint16(30));
        } else {
            QFAIL(qPrintable(QStringLiteral("no such event: ") + event));
        }
    }

    // Finds the controller's inner timer by its object name; null if the controller has no such
    // child.
    QTimer *playOutLimit() const
    {
        return alert.findChild<QTimer *>(QStringLiteral("playOutLimit"));
    }

    // Turns the three flags into a name. Two combinations have none, a running timer with neither
    // test nor picture and a test with the timer off; they give "inconsistent", which no row
    // expects, so the comparison fails.
    QString stateName() const
    {
        const bool on = timer.isActive();
        const bool test = state.testMode;
        const bool mute = alert.isMutePictureShown();
        if (!on && !test)
            return mute ? QStringLiteral("Quiet with mute picture") : QStringLiteral("Quiet");
        if (on && test)
            return mute ? QStringLiteral("Testing with mute picture") : QStringLiteral("Testing");
        if (on && mute)
            return QStringLiteral("Alerting");
        return QStringLiteral("inconsistent");
    }
};

} // namespace

class TestAlertController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void transition_data();
    void transition();
    void tick_atTheEndKeepsAlertAfterItStops_data();
    void tick_atTheEndKeepsAlertAfterItStops();
    void tick_everySecondForTenSeconds_soundsTwelveTimes();
    void tick_wallClockStepsDoNotMoveTheEnd();
    void tick_noDuration_neverEnds();
    void alertRecord_whileRepeating_keepsStartAndPeriod();
    void durationChange_whileAlerting_appliesToRunningAlert();
    void durationChange_testAfterTest_restartsTestButAlertKeepsPeriod();
    void testThenThirtySeconds_stopsAtOnceAndNextAlertLastsThirty();
    void applyDuration_data();
    void applyDuration();
    void apply_whileTesting_keepsPeriod();
    void applyInterval_data();
    void applyInterval();
    void changeInterval_restartsRunningTimerEvenForSameInterval();
    void changeInterval_timerOffStaysOff();
    void play_handsTheFileOnUnlooked_data();
    void play_handsTheFileOnUnlooked();
    void noSoundOutput_repeatsSilently();
    void mutePicture_signalFollowsAlertNotTest();
    void playingSound_data();
    void playingSound();
    void playOutLimit_cutsOffTheSoundThatPlaysOut();
    void soundFileChosen_isChecked();
};

// Each row gives a starting state, one event, the state that follows and how many sounds that
// event alone plays.
void TestAlertController::transition_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("sounds");

    const QString quiet = QStringLiteral("Quiet");
    const QString alerting = QStringLiteral("Alerting");
    const QString testing = QStringLiteral("Testing");
    const QString testingMuted = QStringLiteral("Testing with mute picture");
    const QString quietMuted = QStringLiteral("Quiet with mute picture");
    auto row = [](const QString &from, const char *event, const QString &to, int sounds) {
        QTest::addRow("%s, %s", qPrintable(from), event)
            << from << QString::fromLatin1(event) << to << sounds;
    };

    row(quiet, "alert allowed", alerting, 1);
    row(quiet, "alert not allowed", quiet, 0);
    row(quiet, "test chosen", testing, 1);
    row(quiet, "30 s chosen", quiet, 0);

    // An alert that comes while one repeats adds no sound of its own; the next tick brings it.
    row(alerting, "alert allowed", alerting, 0);
    row(alerting, "tick", alerting, 1);
    // The tick that finds the time over still plays once before the controller goes quiet.
    row(alerting, "tick past the end", quiet, 1);
    row(alerting, "mute clicked", quiet, 0);
    row(alerting, "test chosen", testingMuted, 1);
    row(alerting, "30 s chosen", alerting, 0);

    row(testing, "alert allowed", testing, 0);
    row(testing, "tick", testing, 1);
    // The test has no end, so the same 31 seconds leave it running.
    row(testing, "tick past the end", testing, 1);
    row(testing, "test chosen", testing, 1);
    row(testing, "30 s chosen", quiet, 0);

    row(testingMuted, "alert allowed", testingMuted, 0);
    row(testingMuted, "tick past the end", testingMuted, 1);
    row(testingMuted, "mute clicked", quiet, 0);
    row(testingMuted, "test chosen", testingMuted, 1);
    // The alert does not start repeating again after the test; only its picture stays until mute
    // is clicked or a new alert comes.
    row(testingMuted, "30 s chosen", quietMuted, 0);

    row(quietMuted, "alert allowed", alerting, 1);
    row(quietMuted, "mute clicked", quiet, 0);
    row(quietMuted, "test chosen", testingMuted, 1);
}

void TestAlertController::transition()
{
    QFETCH(QString, from);
    QFETCH(QString, event);
    QFETCH(QString, to);
    QFETCH(int, sounds);

    Rig rig;
    rig.enter(from);
    if (QTest::currentTestFailed())
        return;
    rig.apply(event);
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(rig.stateName(), to);
    QCOMPARE(rig.sound->count(), sounds);
}

// The end is compared strictly: at 10,000 ms the alert is not over yet, at 10,001 ms it is.
void TestAlertController::tick_atTheEndKeepsAlertAfterItStops_data()
{
    QTest::addColumn<qint64>("afterMs");
    QTest::addColumn<bool>("stillRunning");

    QTest::newRow("before the end") << qint64(9'999) << true;
    QTest::newRow("exactly at the end") << qint64(10'000) << true;
    QTest::newRow("just after the end") << qint64(10'001) << false;
}

void TestAlertController::tick_atTheEndKeepsAlertAfterItStops()
{
    QFETCH(qint64, afterMs);
    QFETCH(bool, stillRunning);

    Rig rig;
    rig.alert.applyDurationChoice(TenSecondsIndex);
    rig.alert.alertRecordArrived(true);
    rig.clock->advanceMs(afterMs);
    rig.alert.tick();

    QCOMPARE(rig.timer.isActive(), stillRunning);
    QCOMPARE(rig.alert.isMutePictureShown(), stillRunning);
    QCOMPARE(rig.sound->count(), 2); // the tick that ends the alert sounds too
}

// Ticks come at seconds 1 to 11. The one at 10 is exactly at the end and keeps the alert, the one
// at 11 ends it. With the sound of the alert itself, 11 ticks make 12 sounds.
void TestAlertController::tick_everySecondForTenSeconds_soundsTwelveTimes()
{
    Rig rig;
    rig.alert.applyIntervalChoice(0);
    rig.alert.applyDurationChoice(TenSecondsIndex);
    rig.alert.alertRecordArrived(true);
    int ticks = 0;
    // The limit of 100 keeps a controller that never stops from hanging the test.
    while (rig.timer.isActive() && ticks < 100) {
        rig.clock->advanceMs(rig.timer.interval());
        rig.alert.tick();
        ++ticks;
    }
    QCOMPARE(ticks, 11);
    QCOMPARE(rig.sound->count(), 12);
}

// Durations are measured on the clock that runs steadily. By wall time the first tick would come
// 3,601 seconds after the start and end the alert too early; the second would come 3,589 seconds
// before it and never end it.
void TestAlertController::tick_wallClockStepsDoNotMoveTheEnd()
{
    Rig rig;
    rig.alert.applyDurationChoice(TenSecondsIndex);
    rig.alert.alertRecordArrived(true);

    rig.clock->stepWallClock(3'600'000); // clocks go forward an hour
    rig.clock->advanceMs(1000);
    rig.alert.tick();
    QVERIFY(rig.timer.isActive());

    rig.clock->stepWallClock(-7'200'000); // and back two
    rig.clock->advanceMs(10'000);
    rig.alert.tick();
    QVERIFY(!rig.timer.isActive());
}

void TestAlertController::tick_noDuration_neverEnds()
{
    Rig rig; // nothing chosen: the duration is 0 from the start
    // No item selected changes nothing, so the duration stays 0.
    rig.alert.applyDurationChoice(-1);
    rig.alert.alertRecordArrived(true);
    // A whole day. A duration of 0 means no end, not an end at the first tick; only mute stops the
    // alert.
    rig.clock->advanceMs(86'400'000);
    rig.alert.tick();
    QVERIFY(rig.timer.isActive());

    rig.alert.mute();
    QCOMPARE(rig.stateName(), QStringLiteral("Quiet"));
    QCOMPARE(rig.sound->count(), 2);
}

void TestAlertController::alertRecord_whileRepeating_keepsStartAndPeriod()
{
    Rig rig;
    rig.enter(QStringLiteral("Alerting"));
    const qint64 start = rig.state.alertStartMs;
    rig.clock->advanceMs(5000);
    rig.alert.alertRecordArrived(true);
    QCOMPARE(rig.state.alertStartMs, start);
    QCOMPARE(rig.timerSwitches, 0);

    // 5,000 and 5,001 ms make 10,001 ms since the first alert, just past the end. Counted from the
    // second alert it would be about half the duration, and the timer would still run.
    rig.clock->advanceMs(5001); // ten seconds after the first alert, not the second
    rig.alert.tick();
    QVERIFY(!rig.timer.isActive());

    Rig testing;
    // A recognisable value: neither starting a test nor an alert during it may overwrite the start
    // of an alert.
    testing.state.alertStartMs = 42;
    testing.enter(QStringLiteral("Testing"));
    testing.alert.alertRecordArrived(true);
    QCOMPARE(testing.state.alertStartMs, qint64(42));
    QCOMPARE(testing.timerSwitches, 0);
    QCOMPARE(testing.sound->count(), 0);
}

// A new duration counts from the alert's original start, but it is looked at only on the next
// tick. At 40 seconds the choice of ten leaves the timer running, and the tick at 41 ends it.
void TestAlertController::durationChange_whileAlerting_appliesToRunningAlert()
{
    Rig rig;
    rig.alert.applyDurationChoice(2); // 1 m
    rig.alert.alertRecordArrived(true);
    rig.clock->advanceMs(40'000);
    rig.alert.tick();
    QVERIFY(rig.timer.isActive());

    rig.alert.changeDuration(TenSecondsIndex); // already past it
    QVERIFY(rig.timer.isActive());
    QCOMPARE(rig.timerSwitches, 1); // only the start of the alert
    rig.clock->advanceMs(1000);
    rig.alert.tick();
    QVERIFY(!rig.timer.isActive());
    // One for the alert and one for each of the two ticks, the ending one included.
    QCOMPARE(rig.sound->count(), 3);
}

// Going from an alert to a test takes over the running timer, so the rhythm of the sounds is kept.
// Choosing the test again while it runs starts the period anew.
void TestAlertController::durationChange_testAfterTest_restartsTestButAlertKeepsPeriod()
{
    Rig alerting;
    alerting.enter(QStringLiteral("Alerting"));
    alerting.alert.changeDuration(TestIndex);
    QCOMPARE(alerting.timerSwitches, 0);

    Rig testing;
    testing.enter(QStringLiteral("Testing"));
    testing.alert.changeDuration(TestIndex);
    // At least one stop and one start; the exact number of notifications is left open.
    QVERIFY(testing.timerSwitches >= 2);
    QVERIFY(testing.timer.isActive());
}

// The thirty seconds count from the alert, not from the earlier test or the choice of duration.
// With the alert at 100 seconds, the tick at 130 keeps it and the one at 131 ends it.
void TestAlertController::testThenThirtySeconds_stopsAtOnceAndNextAlertLastsThirty()
{
    Rig rig;
    rig.alert.changeDuration(TestIndex);
    rig.alert.changeDuration(ThirtySecondsIndex);
    QVERIFY(!rig.timer.isActive());

    rig.clock->advanceMs(100'000);
    rig.alert.alertRecordArrived(true);
    rig.clock->advanceMs(30'000);
    rig.alert.tick();
    QVERIFY(rig.timer.isActive());
    rig.clock->advanceMs(1000);
    rig.alert.tick();
    QVERIFY(!rig.timer.isActive());
}

// Covers each item of the list and an index on either side of it. The test item and the indexes
// outside the list leave the stored duration alone.
void TestAlertController::applyDuration_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("duration");
    QTest::addColumn<bool>("testing");

    // Before each row the duration is 45 s, which no item gives.
    QTest::newRow("10 s") << 0 << 10 << false;
    QTest::newRow("30 s") << 1 << 30 << false;
    QTest::newRow(" 1 m") << 2 << 60 << false;
    QTest::newRow(" 2 m") << 3 << 120 << false;
    QTest::newRow(" 5 m") << 4 << 300 << false;
    // Stored as 0, which the ticks take as no end.
    QTest::newRow("  ∞") << 5 << 0 << false;
    QTest::newRow("test") << 6 << 45 << true;
    QTest::newRow("none selected") << -1 << 45 << false;
    QTest::newRow("past the end") << 7 << 45 << false;
}

void TestAlertController::applyDuration()
{
    QFETCH(int, index);
    QFETCH(int, duration);
    QFETCH(bool, testing);

    Rig rig;
    rig.state.alertDuration = 45;
    rig.alert.applyDurationChoice(index);
    QCOMPARE(rig.state.alertDuration, quint16(duration));
    QCOMPARE(rig.state.testMode, testing);
    // Restoring the test item starts the timer; restoring a duration leaves it off.
    QCOMPARE(rig.timer.isActive(), testing);
    QCOMPARE(rig.sound->count(), 0); // restored "test" waits one interval for its first sound
    QVERIFY(!rig.alert.isMutePictureShown());
}

// Applying the settings already in force must not restart the timer, or the next sound would be
// put off. changeInterval and changeDuration do restart a running test.
void TestAlertController::apply_whileTesting_keepsPeriod()
{
    Rig rig;
    rig.enter(QStringLiteral("Testing"));
    rig.alert.applyDurationChoice(TestIndex);
    rig.alert.applyIntervalChoice(0); // the interval the timer has
    QCOMPARE(rig.timerSwitches, 0);
    QCOMPARE(rig.stateName(), QStringLiteral("Testing"));
}

void TestAlertController::applyInterval_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("intervalMs");

    // Before each row the interval is 3000 ms, which no item gives.
    QTest::newRow(" 1 s") << 0 << 1000;
    QTest::newRow(" 2 s") << 1 << 2000;
    QTest::newRow(" 5 s") << 2 << 5000;
    QTest::newRow("10 s") << 3 << 10000;
    QTest::newRow("none selected") << -1 << 3000;
    QTest::newRow("past the end") << 4 << 3000;
}

void TestAlertController::applyInterval()
{
    QFETCH(int, index);
    QFETCH(int, intervalMs);

    Rig rig;
    // Set past the controller, straight on the timer, so that an ignored index can be told from
    // one that sets a value.
    rig.timer.setInterval(3000);
    rig.alert.applyIntervalChoice(index);
    QCOMPARE(rig.timer.interval(), intervalMs);
    QVERIFY(!rig.timer.isActive());
}

void TestAlertController::changeInterval_restartsRunningTimerEvenForSameInterval()
{
    Rig rig;
    // Done before entering the state, which leaves the interval alone, so the alert already
    // repeats every 5,000 ms.
    rig.alert.applyIntervalChoice(2);
    rig.enter(QStringLiteral("Alerting"));
    const qint64 start = rig.state.alertStartMs;

    // The same item again: the running period is dropped and a full one begins.
    rig.alert.changeInterval(2);
    QVERIFY(rig.timerSwitches >= 2);
    QVERIFY(rig.timer.isActive());
    QCOMPARE(rig.timer.interval(), 5000);

    rig.alert.changeInterval(3);
    QVERIFY(rig.timer.isActive());
    QCOMPARE(rig.timer.interval(), 10000);
    // Only the rhythm starts over. The start of the alert stays, so choosing intervals again and
    // again cannot prolong it, and no sound is played for the choice.
    QCOMPARE(rig.state.alertStartMs, start);
    QCOMPARE(rig.sound->count(), 0);
}

// A new interval is stored for the next alert but does not start the timer by itself.
void TestAlertController::changeInterval_timerOffStaysOff()
{
    Rig rig;
    rig.alert.changeInterval(1);
    QVERIFY(!rig.timer.isActive());
    QCOMPARE(rig.timer.interval(), 2000);
}

void TestAlertController::play_handsTheFileOnUnlooked_data()
{
    QTest::addColumn<QString>("soundFile");
    QTest::addColumn<bool>("playsFile");

    QTest::newRow("no file") << QString() << false;
    QTest::newRow("existing file") << QStringLiteral("alarm.wav") << true;
    // Whether it is there is for the output to find out, away from the window's thread.
    QTest::newRow("missing file") << QStringLiteral("gone.wav") << true;
    QTest::newRow("folder") << QStringLiteral("folder.wav") << true;
}

void TestAlertController::play_handsTheFileOnUnlooked()
{
    QFETCH(QString, soundFile);
    QFETCH(bool, playsFile);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Opening for writing creates the file; it stays empty, since nothing here reads its contents.
    QFile alarm(dir.filePath(QStringLiteral("alarm.wav")));
    QVERIFY(alarm.open(QIODevice::WriteOnly));
    alarm.close();
    // A folder with the name of a sound file, so the name alone does not tell it from one.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.wav")));

    Rig rig;
    // Joining an empty name would give the path of the temporary folder, and the row without a
    // file would no longer test an empty setting.
    if (!soundFile.isEmpty())
        rig.state.soundFile = dir.filePath(soundFile);
    rig.alert.alertRecordArrived(true);
    rig.alert.tick();
    const QString expected = playsFile ? rig.state.soundFile : RecordingSound::SystemSound;
    // Both the first sound and the repetition on the tick get the same path, or the system sound
    // where none is set.
    QCOMPARE(rig.sound->plays(), QStringList({expected, expected}));
}

// The output may be null: alert, tick and test then go through their states without a sound. The
// tick does not end the alert, as no duration was chosen.
void TestAlertController::noSoundOutput_repeatsSilently()
{
    MonitorState state;
    QTimer timer;
    AlertController alert(state, timer, std::make_shared<ManualClock>(), nullptr);
    alert.alertRecordArrived(true);
    alert.tick();
    alert.changeDuration(TestIndex);
    QVERIFY(timer.isActive());
    QVERIFY(alert.isMutePictureShown());
}

// The first test and its end emit nothing, as no alert is on. After that the picture comes with
// the alert, stays through a test and the duration chosen after it, and goes with mute. Exactly
// two signals also means no value is sent twice.
void TestAlertController::mutePicture_signalFollowsAlertNotTest()
{
    Rig rig;
    QList<bool> shown;
    connect(&rig.alert, &AlertController::mutePictureShownChanged, this,
            [&shown](bool value) { shown.append(value); });

    rig.alert.changeDuration(TestIndex);
    rig.alert.changeDuration(ThirtySecondsIndex);
    QVERIFY(shown.isEmpty());

    rig.alert.alertRecordArrived(true);
    rig.alert.changeDuration(TestIndex);
    rig.alert.changeDuration(ThirtySecondsIndex);
    rig.alert.mute();
    QCOMPARE(shown, QList<bool>({true, false}));
}

// Rows may hold several events in a row. They separate three outcomes for the sound playing: cut
// off at once, left to play out under a time limit, or not touched.
void TestAlertController::playingSound_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<int>("stops");       // the sound playing is cut off at once
    QTest::addColumn<bool>("playingOut"); // it may play out for a while, then it is cut off
    QTest::addColumn<QString>("to");

    const QString quiet = QStringLiteral("Quiet");
    const QString alerting = QStringLiteral("Alerting");
    const QString testing = QStringLiteral("Testing");
    const QString testingMuted = QStringLiteral("Testing with mute picture");
    const QString quietMuted = QStringLiteral("Quiet with mute picture");
    auto row = [](const QString &from, const QStringList &events, int stops, bool playingOut,
                  const QString &to) {
        QTest::addRow("%s, %s", qPrintable(from), qPrintable(events.join(QLatin1String(", "))))
            << from << events << stops << playingOut << to;
    };

    // The user's own stop silences at once.
    row(alerting, {"mute clicked"}, 1, false, quiet);
    row(testingMuted, {"mute clicked"}, 1, false, quiet);
    row(quietMuted, {"mute clicked"}, 1, false, quiet);
    // The alert has ended and its sound is playing out; stopping it now also calls off the limit,
    // so it is stopped once and not a second time later.
    row(alerting, {"tick past the end", "sound stopped"}, 1, false, quiet);
    // The Escape key also while the test repeats: only the sound playing goes.
    row(testing, {"sound stopped"}, 1, false, testing);
    // The repetition ends by itself: the sound may play out for a while.
    row(alerting, {"tick past the end"}, 0, true, quiet);
    row(testing, {"30 s chosen"}, 0, true, quiet);
    row(testingMuted, {"30 s chosen"}, 0, true, quietMuted);
    // A new sound is not cut off for the old one.
    row(alerting, {"tick past the end", "alert allowed"}, 0, false, alerting);
    row(testing, {"30 s chosen", "test chosen"}, 0, false, testing);
    // Repetitions, a new duration and a refused alert touch no sound.
    row(alerting, {"tick", "30 s chosen"}, 0, false, alerting);
    row(quiet, {"alert not allowed"}, 0, false, quiet);
}

void TestAlertController::playingSound()
{
    QFETCH(QString, from);
    QFETCH(QStringList, events);
    QFETCH(int, stops);
    QFETCH(bool, playingOut);
    QFETCH(QString, to);

    Rig rig;
    rig.enter(from);
    for (const QString &event : events) {
        // A failure inside apply() returns only from apply(), so the loop looks for it before
        // sending the next event.
        if (QTest::currentTestFailed())
            return;
        rig.apply(event);
    }

    QCOMPARE(rig.stateName(), to);
    QCOMPARE(rig.sound->stops(), stops);
    QTimer *limit = rig.playOutLimit();
    // The timer is there even while nothing plays out; checking the pointer first keeps the next
    // line from going through null.
    QVERIFY(limit);
    QCOMPARE(limit->isActive(), playingOut);
}

void TestAlertController::playOutLimit_cutsOffTheSoundThatPlaysOut()
{
    Rig rig;
    rig.enter(QStringLiteral("Alerting"));
    rig.apply(QStringLiteral("tick past the end"));
    QTimer *limit = rig.playOutLimit();
    QVERIFY(limit && limit->isActive());
    // Read before start(0) below, which replaces the interval.
    QCOMPARE(limit->interval(), 5000);
    QVERIFY(limit->isSingleShot());
    QCOMPARE(rig.sound->stops(), 0);

    // Starting with 0 brings the timeout forward, but it fires only once the event loop runs,
    // which the waiting comparison sees to. Its 20 seconds are an upper limit, not a delay.
    limit->start(0); // the five seconds are over
    QTRY_COMPARE_WITH_TIMEOUT(rig.sound->stops(), 1, 20'000);
    QVERIFY(!limit->isActive());
    QCOMPARE(rig.stateName(), QStringLiteral("Quiet"));
}

// Choosing a file asks the output to check it and plays nothing. With no file set, no check is
// asked for, so only the second call leaves a record.
void TestAlertController::soundFileChosen_isChecked()
{
    Rig rig;
    rig.alert.soundFileChosen(); // the system sound: nothing to look at
    rig.state.soundFile = QStringLiteral("/music/ship bell.wav");
    rig.alert.soundFileChosen();
    QCOMPARE(rig.sound->checks(), QStringList(QStringLiteral("/music/ship bell.wav")));
    QCOMPARE(rig.sound->count(), 0); // and not played
}

// No widgets are used, so an application without a GUI is enough; it still gives the timers an
// event loop.
QTEST_GUILESS_MAIN(TestAlertController)
#include "tst_alertcontroller.moc"
