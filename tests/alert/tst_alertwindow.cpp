/*
 * Drives the main form through its alert controls and checks what is sounded, shown and reported.
 * Window pairs the form with a hand-moved clock and a recording output, so those tests can count
 * sounds without waiting for any. The later tests put an AsyncSoundOutput behind the form instead,
 * fed by a hung file check or a paced stream, and follow its work through a mutex and a condition
 * variable. A test sets up state, acts as the user or the timer would, waits for the output where
 * it works on other threads, and then compares.
 */
#include "alert/pulsesoundoutput.h"
#include "app/clickableimage.h"
#include "app/mainform.h"
#include "base/pathtext.h"
#include "logview/messagelog.h"
#include "soundfixtures.h"
#include "support/manualclock.h"
#include "support/recordingsound.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Index of the "test" entry, the last in DurationBox.
// durationBox_testChosen_soundsAtOnceAndOnEveryTick reaches that entry with the End key and
// compares the index, so it fails if the list changes length.
constexpr int TestIndex = 6;

// What a user's pick in a drop-down list does: select the item, then report it.
void choose(QComboBox *box, int index)
{
    // setCurrentIndex() alone emits no activated(), which Qt keeps for the user's own picks, so
    // the signal has to be emitted by hand afterwards. Selecting first means a slot that reads
    // currentIndex() sees the new item.
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
}

enum class Answer { Open, Cancel };

// The filters as the dialog's list shows them to the user, and the filters that match files.
struct Filters
{
    // For one entry, shown holds "WAV" where matching holds "WAV (*.wav)".
    QStringList shown;
    QStringList matching;
};

// Answers the file dialog as soon as it is open: selects path, then opens it or cancels.
// Records the filters the dialog offered. Should opening fail, it cancels, so the test fails
// instead of hanging in the modal loop.
void answerFileDialog(QFileDialog *dialog, const QString &path, Answer answer,
                      Filters *filtersOffered)
{
    // Must be set up before the dialog opens, because the call that opens it does not return until
    // the dialog is closed; the timer then fires inside the dialog's own event loop. As a child of
    // the dialog, the timer cannot outlive it.
    auto *poll = new QTimer(dialog);
    poll->setInterval(10);
    // Captures by value, so path and answer remain valid after this function returns.
    // filtersOffered is a bare pointer, and the caller's object must live until the dialog has
    // been answered.
    QObject::connect(poll, &QTimer::timeout, dialog, [=] {
        if (!dialog->isVisible())
            return;
        // One timer answers one opening. Stopping it before anything else keeps it from answering
        // twice, and a later opening needs a new call to answerFileDialog().
        poll->stop();
        poll->deleteLater();
        filtersOffered->matching = dialog->nameFilters();
        // A test may pass the same Filters for several openings, so items from an earlier one are
        // dropped before appending.
        filtersOffered->shown.clear();
        // This is the object name of the filter list in Qt's own dialog. A native dialog has no
        // such child, and shown would stay empty.
        if (const auto *list = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo")))
            for (int i = 0; i < list->count(); ++i)
                filtersOffered->shown << list->itemText(i);
        // selectFile() leaves the name field alone while it has the focus.
        if (QWidget *focused = dialog->focusWidget())
            focused->clearFocus();
        dialog->selectFile(path);
        if (answer == Answer::Open)
            static_cast<QDialog *>(dialog)->accept(); // QFileDialog hides its override
        // Reached for Cancel, and also when accept() left the dialog open, as it does for a file
        // that does not exist.
        if (dialog->isVisible())
            dialog->reject();
    });
    poll->start();
}

// A window with a clock that moves only when told and a sound output that records.
struct Window
{
    // Members are initialised in the order of declaration, and form takes both clock and sound, so
    // these two must stay above it. They are also destroyed after it.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<RecordingSound> sound = std::make_shared<RecordingSound>();
    TMainForm form{clock, sound};

    // The helper above needs Qt's own widgets to find the filter list, move the focus and select a
    // file, which a native dialog does not offer.
    Window() { form.OpenDialog()->setOption(QFileDialog::DontUseNativeDialog); }

    // Uses isHidden(), not isVisible(): a child of a window that was never shown is not visible,
    // yet it is hidden only if it was hidden itself. Several tests never show the form.
    bool mutePictureInPlace() const
    {
        return !form.MuteImage->isHidden() && form.AlertBox->isHidden();
    }
    bool alertBoxInPlace() const
    {
        return form.MuteImage->isHidden() && !form.AlertBox->isHidden();
    }
};

// The sound output's look at one sound file hangs, as a stat on a hung network mount does, until
// released; the sound server takes every stream and notes its sample rate.
struct HungMount
{
    // Guards the fields below once the output is running, since its threads and the test both use
    // them.
    std::mutex mutex;
    std::condition_variable changed;
    QString path;
    // Counts looks at path alone, and counts them before they block, so a test can wait for a look
    // that is still hanging.
    int looks = 0;
    // Starts true and is cleared for good by a single look from the window's thread.
    bool lookedFromOtherThread = true;
    bool released = false;
    // One entry per opened stream. The test files have different rates, so the rate tells which
    // sound was played.
    std::vector<int> streamRates;

    // The predicate runs with the mutex held, so it may read the fields directly but must not lock
    // again. After 20 seconds without success the result is false, and the test fails rather than
    // hangs.
    template <typename Pred> bool waitFor(Pred pred)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 20s, pred);
    }
    // The flag stays set, so looks that begin later return at once, and calling this twice does no
    // harm.
    void release()
    {
        {
            const std::lock_guard lock(mutex);
            released = true;
        }
        changed.notify_all();
    }
};

std::shared_ptr<AsyncSoundOutput> soundOnHungMount(const std::shared_ptr<HungMount> &mount,
                                                   const QByteArray &defaultSound)
{
    class Stream final : public PcmStream
    {
    public:
        // Samples are taken without delay and nothing is ever queued, so only the file check can
        // hold a sound up.
        bool write(const float *, qint64) override { return true; }
        std::chrono::microseconds queued() override { return 0us; }
        void flush() override {}
        void drain() override {}
    };
    AsyncSoundOutput::Setup setup;
    // The callbacks hold their own shared pointers to the mount, which keeps it alive for as long
    // as the output keeps them.
    setup.openStream = [mount](int sampleRate, int, QString &) -> std::unique_ptr<PcmStream> {
        {
            const std::lock_guard lock(mount->mutex);
            mount->streamRates.push_back(sampleRate);
        }
        mount->changed.notify_all();
        return std::make_unique<Stream>();
    };
    setup.defaultSound = defaultSound;
    // Taken here, so this function has to be called on the window's thread for the comparison in
    // the file check to mean anything.
    const std::thread::id windowThread = std::this_thread::get_id();
    setup.isExistingFile = [mount, windowThread](const QString &path) {
        std::unique_lock lock(mount->mutex);
        if (std::this_thread::get_id() == windowThread)
            mount->lookedFromOtherThread = false;
        // Other files get the real check, so only the chosen file hangs.
        if (path != mount->path)
            return IsExistingFile(path);
        ++mount->looks;
        mount->changed.notify_all();
        // Waiting gives up the mutex. That lets the test read looks, and a second look come in and
        // be counted, while the first still hangs.
        mount->changed.wait(lock, [&] { return mount->released; });
        return true;
    };
    return std::make_shared<AsyncSoundOutput>(std::move(setup));
}

// A sound server that takes samples only as fast as it plays them, as a sound card does, and
// notes for each stream how much it took and whether it was cut off or played to its end.
struct PacedServer
{
    struct Stream
    {
        qint64 frames = 0;
        bool flushed = false;
        bool drained = false;
    };
    std::mutex mutex;
    std::condition_variable changed;
    // Grows while earlier streams may still be in use, which can move its elements. A stream
    // therefore keeps its index, not a pointer, and goes through the vector under the lock.
    std::vector<Stream> streams;

    template <typename Pred> bool waitFor(Pred pred)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 20s, pred);
    }
    // Runs the change under the lock and notifies after releasing it, so a woken waiter need not
    // block on the mutex again.
    template <typename Change> void change(Change change)
    {
        {
            const std::lock_guard lock(mutex);
            change();
        }
        changed.notify_all();
    }
};

// A sound output whose system sound is the given file, played into the paced server.
std::shared_ptr<AsyncSoundOutput> pacedSound(const std::shared_ptr<PacedServer> &server,
                                             const QString &systemSound)
{
    class Stream final : public PcmStream
    {
    public:
        Stream(std::shared_ptr<PacedServer> server, size_t index, int sampleRate)
            : m_server(std::move(server)), m_index(index), m_sampleRate(sampleRate)
        {
        }
        bool write(const float *, qint64 frames) override
        {
            // Counted before the sleep, so a waiting test learns of a sound as it starts, not
            // after its first block has been played.
            m_server->change([&] { m_server->streams[m_index].frames += frames; });
            // Sleeps for the playing time of the block: 800 frames at 8000 Hz give 800,000,000 /
            // 8000 = 100,000 microseconds, a tenth of a second. The mutex is free by now, so the
            // test can look meanwhile.
            std::this_thread::sleep_for(std::chrono::microseconds(frames * 1'000'000) /
                                        m_sampleRate);
            return true;
        }
        std::chrono::microseconds queued() override { return 0us; }
        void flush() override
        {
            m_server->change([&] { m_server->streams[m_index].flushed = true; });
        }
        void drain() override
        {
            m_server->change([&] { m_server->streams[m_index].drained = true; });
        }

    private:
        std::shared_ptr<PacedServer> m_server;
        size_t m_index;
        int m_sampleRate;
    };
    AsyncSoundOutput::Setup setup;
    setup.openStream = [server](int sampleRate, int, QString &) -> std::unique_ptr<PcmStream> {
        size_t index = 0;
        // Adding the entry and reading its index happen under one lock, so two streams opened
        // together cannot get the same index.
        server->change([&] {
            server->streams.emplace_back();
            index = server->streams.size() - 1;
        });
        return std::make_unique<Stream>(server, index, sampleRate);
    };
    setup.findSystemSound = [systemSound] { return systemSound; };
    return std::make_shared<AsyncSoundOutput>(std::move(setup));
}

} // namespace

// Qt Test runs the private slots in order of declaration. The class has no fields: what a test
// needs is local to it, so no window or sound carries over to the next.
class TestAlertWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void alertRecord_boxUnchecked_staysSilent();
    void alertRecord_boxChecked_soundsUntilMutePictureClicked();
    void durationBox_testChosen_soundsAtOnceAndOnEveryTick();
    void durationBox_leavingTestAfterAlert_hiddenCheckedBoxStillAllowsAlerts();
    void restoredChoices_testStartsWithoutImmediateSound();
    void intervalBox_chosen_setsTimerInterval();
    void soundEdit_fileChosen_showsNameAndPlaysFullPathUntilDefault();
    void soundEdit_dialogCancelled_changesNothing();
    void soundEditAndAlertBox_parkTheFocus();
    void noSoundServer_errorLineOncePerOutage();
    void soundFileOnHungMount_windowGoesOnAndNextSoundPlays();
    // Qt Test finds this by its _data suffix and calls it to fill the table; the test of the same
    // name then runs once per row.
    void longSound_usersStopCutsItOffAtOnce_data();
    void longSound_usersStopCutsItOffAtOnce();
    void unplayableFile_reportedWhenChosenAndAtTheFirstFailedPlay();
};

void TestAlertWindow::alertRecord_boxUnchecked_staysSilent()
{
    Window w;
    w.form.AlertRecordArrived();
    QCOMPARE(w.sound->count(), 0);
    QVERIFY(!w.form.AlertTimer->isActive());
    QVERIFY(w.alertBoxInPlace());
}

void TestAlertWindow::alertRecord_boxChecked_soundsUntilMutePictureClicked()
{
    Window w;
    w.form.show();
    w.form.AlertBox->setChecked(true);
    w.form.AlertRecordArrived();
    QCOMPARE(w.sound->plays(), QStringList(RecordingSound::SystemSound));
    QVERIFY(w.form.AlertTimer->isActive());
    QVERIFY(w.mutePictureInPlace());

    // The tick is called directly instead of waiting for the timer, and one second is still within
    // the alert, so it sounds a second time.
    w.clock->advanceMs(1000);
    w.form.AlertTimerTimer();
    QCOMPARE(w.sound->count(), 2);

    QTest::mouseClick(w.form.MuteImage, Qt::LeftButton);
    QVERIFY(!w.form.AlertTimer->isActive());
    QVERIFY(w.alertBoxInPlace());
    // Muting ends this alert only; the box keeps its tick, so alerts remain switched on.
    QVERIFY(w.form.AlertBox->isChecked());
}

void TestAlertWindow::durationBox_testChosen_soundsAtOnceAndOnEveryTick()
{
    Window w;
    // A key press is a real user pick, so the box emits activated() itself and choose() is not
    // needed.
    QTest::keyClick(w.form.DurationBox, Qt::Key_End); // the last item, "test"
    QCOMPARE(w.form.DurationBox->currentIndex(), TestIndex);
    QCOMPARE(w.sound->count(), 1);
    QVERIFY(w.form.state().testMode);
    QVERIFY(w.form.AlertTimer->isActive());
    QVERIFY(w.alertBoxInPlace()); // sound is not needed for the test

    w.form.AlertTimerTimer();
    w.form.AlertTimerTimer();
    QCOMPARE(w.sound->count(), 3);

    // Item 1 stands for 30 seconds. Leaving the test stops the timer and makes no sound, so the
    // count stays at 1 + 2 = 3.
    choose(w.form.DurationBox, 1);
    QVERIFY(!w.form.AlertTimer->isActive());
    QVERIFY(!w.form.state().testMode);
    QCOMPARE(w.form.state().alertDuration, quint16(30));
    QCOMPARE(w.sound->count(), 3);
}

void TestAlertWindow::durationBox_leavingTestAfterAlert_hiddenCheckedBoxStillAllowsAlerts()
{
    Window w;
    w.form.AlertBox->setChecked(true);
    w.form.AlertRecordArrived();
    // The alert made the first sound and choosing the test makes the second. The mute picture was
    // already there from the alert.
    choose(w.form.DurationBox, TestIndex);
    QVERIFY(w.mutePictureInPlace());
    choose(w.form.DurationBox, 0);
    QVERIFY(!w.form.AlertTimer->isActive());
    QVERIFY(w.mutePictureInPlace()); // left as the test found it
    QCOMPARE(w.sound->count(), 2);

    // A minute is well past the 10 seconds of item 0, so the next record must start a new alert.
    // That it does so shows in alertStartMs, which equals the clock's present time.
    w.clock->advanceMs(60'000);
    w.form.AlertRecordArrived();
    QCOMPARE(w.sound->count(), 3);
    QVERIFY(w.form.AlertTimer->isActive());
    QCOMPARE(w.form.state().alertStartMs, w.clock->elapsedMs());
}

void TestAlertWindow::restoredChoices_testStartsWithoutImmediateSound()
{
    Window w;
    // Selecting without activated() is how restored settings reach the boxes: the form does not
    // act until the two Apply calls, and must then start the test without a sound of its own.
    w.form.IntervalBox->setCurrentIndex(2);
    w.form.DurationBox->setCurrentIndex(TestIndex);
    w.form.ApplyIntervalChoice();
    w.form.ApplyDurationChoice();
    QCOMPARE(w.form.AlertTimer->interval(), 5000);
    QVERIFY(w.form.AlertTimer->isActive());
    QVERIFY(w.form.state().testMode);
    QCOMPARE(w.sound->count(), 0);
    QVERIFY(w.alertBoxInPlace());
}

void TestAlertWindow::intervalBox_chosen_setsTimerInterval()
{
    Window w;
    // Item 3 gives 10 seconds, as item 2 gives 5 in the test above. Setting the interval must not
    // start an idle timer.
    choose(w.form.IntervalBox, 3);
    QCOMPARE(w.form.AlertTimer->interval(), 10000);
    QVERIFY(!w.form.AlertTimer->isActive());
}

void TestAlertWindow::soundEdit_fileChosen_showsNameAndPlaysFullPathUntilDefault()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ship bell.wav"));
    QFile file(path);
    // An empty file is enough: the dialog accepts only a file that exists, and the recording
    // output just notes the path.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    Window w;
    w.form.show();
    Filters filters;
    answerFileDialog(w.form.OpenDialog(), path, Answer::Open, &filters);
    QTest::mouseClick(w.form.SoundEdit, Qt::LeftButton);

    QCOMPARE(filters.shown, QStringList(QStringLiteral("WAV")));
    QCOMPARE(filters.matching, QStringList(QStringLiteral("WAV (*.wav)")));
    QCOMPARE(w.form.state().soundFile, path);
    QCOMPARE(w.form.SoundEdit->text(), QStringLiteral("ship bell.wav"));
    QCOMPARE(w.sound->count(), 0); // choosing does not play
    w.form.PlayAlertSound();
    QCOMPARE(w.sound->plays(), QStringList(path));

    w.form.DefaultButton->click();
    QVERIFY(w.form.state().soundFile.isEmpty());
    QVERIFY(w.form.SoundEdit->text().isEmpty());
    QCOMPARE(w.form.SoundEdit->placeholderText(), QStringLiteral("ckick to select WAV file"));
    w.form.PlayAlertSound();
    QCOMPARE(w.sound->plays(), QStringList({path, RecordingSound::SystemSound}));
}

void TestAlertWindow::soundEdit_dialogCancelled_changesNothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("alarm.wav"));
    const QString other = dir.filePath(QStringLiteral("other.wav"));
    // Both files exist, so when other.wav is not taken, the cancelling is the reason and not a
    // missing file. Each is closed as its QFile goes out of scope.
    for (const QString &name : {path, other}) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    Window w;
    Filters filters;
    answerFileDialog(w.form.OpenDialog(), other, Answer::Cancel, &filters);
    w.form.SoundEditClick();
    // The filters are filled in only once the dialog is visible. Without this check, the two below
    // would also pass if no dialog had opened.
    QVERIFY(!filters.matching.isEmpty()); // the dialog was shown
    QVERIFY(w.form.state().soundFile.isEmpty());
    QVERIFY(w.form.SoundEdit->text().isEmpty());

    answerFileDialog(w.form.OpenDialog(), path, Answer::Open, &filters);
    w.form.SoundEditClick();
    QCOMPARE(w.form.state().soundFile, path);

    // Cancelling after a choice has to keep that choice, not clear it.
    answerFileDialog(w.form.OpenDialog(), other, Answer::Cancel, &filters);
    w.form.SoundEditClick();
    QCOMPARE(w.form.state().soundFile, path);
    QCOMPARE(w.form.SoundEdit->text(), QStringLiteral("alarm.wav"));
}

void TestAlertWindow::soundEditAndAlertBox_parkTheFocus()
{
    Window w;
    w.form.show();
    // QApplication::focusWidget() returns null unless one of the application's windows is active,
    // so the comparisons below need this wait.
    QVERIFY(QTest::qWaitForWindowActive(&w.form));

    w.form.PortEdit->setFocus();
    QCOMPARE(QApplication::focusWidget(), w.form.PortEdit);
    w.form.SoundEdit->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), w.form.DummyEdit);

    w.form.PortEdit->setFocus();
    QTest::mouseClick(w.form.AlertBox, Qt::LeftButton);
    QVERIFY(w.form.AlertBox->isChecked());
    QCOMPARE(QApplication::focusWidget(), w.form.DummyEdit);
}

void TestAlertWindow::noSoundServer_errorLineOncePerOutage()
{
    QTemporaryDir dir;
    // Nothing listens there, and with an address given the library starts no server itself.
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(dir.filePath(QStringLiteral("nowhere"))));
    // Runs even when a failed check returns early, so later tests do not inherit the address.
    // Declared before the sound and the form, it also acts after both are destroyed.
    const auto unset = qScopeGuard([] { qunsetenv("PULSE_SERVER"); });
    const auto sound = std::make_shared<PulseSoundOutput>();
    TMainForm form{std::make_shared<ManualClock>(), sound};

    // Waiting after each play keeps the three failures apart, yet together they may add only one
    // line to the memo.
    for (int i = 0; i < 3; ++i) {
        form.PlayAlertSound();
        QVERIFY(sound->waitUntilIdle(20s));
    }
    QCoreApplication::sendPostedEvents(); // reports come to the window's thread as events

    QCOMPARE(form.Memo->text(), QStringLiteral("Error: no sound output: Connection refused\n"));
}

void TestAlertWindow::soundFileOnHungMount_windowGoesOnAndNextSoundPlays()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString defaultTone = dir.filePath(QStringLiteral("default.wav"));
    // 22050 Hz here against 16000 Hz for the chosen file: the rate noted by the mount shows which
    // of the two was played.
    QVERIFY(writeTone(defaultTone, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1, 500));
    const auto mount = std::make_shared<HungMount>();
    mount->path = dir.filePath(QStringLiteral("bell.wav"));
    QVERIFY(writeTone(mount->path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 1, 500));
    const auto releaseAtEnd = qScopeGuard([mount] { mount->release(); });
    const auto sound = soundOnHungMount(mount, fileBytes(defaultTone));
    TMainForm form{std::make_shared<ManualClock>(), sound};
    form.OpenDialog()->setOption(QFileDialog::DontUseNativeDialog);
    form.show();
    Filters filters;
    answerFileDialog(form.OpenDialog(), mount->path, Answer::Open, &filters);
    form.SoundEditClick();
    QCOMPARE(form.state().soundFile, mount->path);
    // The choice has the file looked at, away from the window, and that look hangs too.
    QVERIFY(mount->waitFor([&] { return mount->looks == 1; }));

    // The alert needs the same file, so its look joins the one from the choice and looks becomes 2
    // while both hang.
    form.AlertBox->setChecked(true);
    form.AlertRecordArrived();
    QVERIFY(mount->waitFor([&] { return mount->looks == 2; }));
    // The window goes on while the look hangs: its ticks return and its events are handled.
    form.AlertTimerTimer();
    bool handled = false;
    // A zero timer fires only from the event loop, which QTRY_VERIFY keeps running, so the flag
    // shows that the window still handles events.
    QTimer::singleShot(0, &form, [&] { handled = true; });
    QTRY_VERIFY(handled);

    // The user gives up on the file: the next sound plays although the look still hangs.
    form.DefaultButton->click();
    form.AlertTimerTimer();
    QVERIFY(sound->waitUntilIdle(20s));
    // Exactly one stream, at the default sound's rate. Anything played from the chosen file would
    // have added 16000.
    QVERIFY(mount->waitFor([&] { return mount->streamRates == std::vector<int>{22050}; }));

    mount->release();
    {
        // The output's threads write this flag under the same mutex, so it is read under it too.
        const std::lock_guard lock(mount->mutex);
        QVERIFY(mount->lookedFromOtherThread);
    }
}

void TestAlertWindow::longSound_usersStopCutsItOffAtOnce_data()
{
    QTest::addColumn<QString>("stop");
    QTest::addColumn<bool>("afterTheEnd"); // the alert's duration has run out first

    // No row clicks after the end, because the mute picture is hidden by then and only Escape is
    // left to the user.
    QTest::newRow("mute picture clicked") << "click" << false;
    QTest::newRow("Escape") << "Escape" << false;
    QTest::newRow("Escape after the end") << "Escape" << true;
}

void TestAlertWindow::longSound_usersStopCutsItOffAtOnce()
{
    QFETCH(QString, stop);
    QFETCH(bool, afterTheEnd);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString longTone = dir.filePath(QStringLiteral("long.wav"));
    // 8000 × 120 = 960,000 frames, two minutes at the paced speed. That is far beyond the
    // 20-second waits, so a sound that simply ended cannot pass for one that was stopped.
    QVERIFY(writeTone(longTone, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 8000 * 120));
    const auto server = std::make_shared<PacedServer>();
    const auto sound = pacedSound(server, longTone);
    const auto clock = std::make_shared<ManualClock>();
    TMainForm form{clock, sound};
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    choose(form.DurationBox, 0); // 10 s
    form.AlertBox->setChecked(true);

    form.AlertRecordArrived();
    // True once exactly this many streams have been opened and the newest has received samples, so
    // the stop that follows meets a sound in progress.
    const auto sounding = [&](size_t streams) {
        return server->waitFor([&] {
            return server->streams.size() == streams && server->streams.back().frames > 0;
        });
    };
    QVERIFY(sounding(1));
    if (afterTheEnd) {
        // One millisecond past the 10 seconds chosen above. The alert is over after this tick, but
        // its second sound has just begun, and Escape must still cut that off.
        clock->advanceMs(10'001);
        form.AlertTimerTimer(); // sounds again, and ends the alert
        QVERIFY(form.MuteImage->isHidden());
        QVERIFY(sounding(2));
    }
    if (stop == QLatin1String("click"))
        QTest::mouseClick(form.MuteImage, Qt::LeftButton);
    else
        QTest::keyClick(form.DummyEdit, Qt::Key_Escape);

    QVERIFY(server->waitFor([&] { return server->streams.back().flushed; }));
    QVERIFY(sound->waitUntilIdle(20s));
    // Taken only after the output is idle, because its streams need this mutex to finish. As the
    // last local it is released before the form and the sound are destroyed.
    const std::lock_guard lock(server->mutex);
    QVERIFY(!server->streams.back().drained);
    QVERIFY(server->streams.back().frames < 8000 * 120);
    QVERIFY(form.MuteImage->isHidden());
}

void TestAlertWindow::unplayableFile_reportedWhenChosenAndAtTheFirstFailedPlay()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString notSound = dir.filePath(QStringLiteral("notsound.wav"));
    QVERIFY(writeText(notSound, "These are words, not sounds.\n"));
    const QString systemTone = dir.filePath(QStringLiteral("system.wav"));
    // A playable system sound of 80 frames. If it were put in place of the bad file, it would open
    // a stream, and the last check would catch that.
    QVERIFY(writeTone(systemTone, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 80));
    const auto server = std::make_shared<PacedServer>();
    const auto sound = pacedSound(server, systemTone);
    TMainForm form{std::make_shared<ManualClock>(), sound};
    form.OpenDialog()->setOption(QFileDialog::DontUseNativeDialog);
    form.show();
    const QString line = QStringLiteral(
        "Error: alert sound \"notsound.wav\" cannot be played: Format not recognised\n");

    Filters filters;
    answerFileDialog(form.OpenDialog(), notSound, Answer::Open, &filters);
    form.SoundEditClick();
    QCOMPARE(form.SoundEdit->text(), QStringLiteral("notsound.wav"));
    // Nothing has been played yet: this first line comes from the choice alone. It arrives from
    // another thread, hence the wait.
    QTRY_COMPARE_WITH_TIMEOUT(form.Memo->text(), line, 20'000);

    // An alert that repeats: one more line, at its first sound.
    form.AlertBox->setChecked(true);
    form.AlertRecordArrived();
    // One record and three ticks make four failed plays, each finished before the next begins.
    // Only the first may report, so the memo ends with two lines: one from the choice and one from
    // the alert.
    for (int tick = 0; tick < 3; ++tick) {
        QVERIFY(sound->waitUntilIdle(20s));
        form.AlertTimerTimer();
    }
    QVERIFY(sound->waitUntilIdle(20s));
    QCoreApplication::sendPostedEvents(); // reports come to the window's thread as events
    QCOMPARE(form.Memo->text(), line + line);
    // Silent: no other sound in its place.
    const std::lock_guard lock(server->mutex);
    QCOMPARE(server->streams.size(), size_t(0));
}

// The include below is needed because a class with Q_OBJECT is defined in this source file and not
// in a header; moc's output for it has to be compiled here.
QTEST_MAIN(TestAlertWindow)
#include "tst_alertwindow.moc"
