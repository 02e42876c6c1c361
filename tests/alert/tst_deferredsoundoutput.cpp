/*
 * Tests an output that puts off opening the real one until start() or the first play, and opens it
 * once at most. The opener given to it builds a recorder, so a test can compare how often the
 * opener ran with the sounds that got through. Failures travel the other way, from the opened
 * output out through the deferred one.
 */
#include "alert/deferredsoundoutput.h"
#include "support/recordingsound.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// A deferred output whose real output is a recorder; counts how often it was opened.
struct Deferred
{
    int opened = 0;
    RecordingSound *recorder = nullptr; // owned by output once opened
    // The opener captures this, so a Deferred has to stay where it was built. Declared last,
    // output is destroyed before the members its opener writes to.
    DeferredSoundOutput output{[this] {
        ++opened;
        auto sound = std::make_unique<RecordingSound>();
        recorder = sound.get();
        return sound;
    }};
};

} // namespace

class TestDeferredSoundOutput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void created_opensNothing();
    void start_opensOnceAndLaterPlaysGoThrough();
    void playBeforeStart_opensAndPlaysThatSound_data();
    void playBeforeStart_opensAndPlaysThatSound();
    void openerGivingNoOutput_playsAreSilent();
    void failureOfOpenedOutput_isReportedByDeferredOutput();
};

void TestDeferredSoundOutput::created_opensNothing()
{
    Deferred d;
    QCOMPARE(d.opened, 0);
}

void TestDeferredSoundOutput::start_opensOnceAndLaterPlaysGoThrough()
{
    Deferred d;
    d.output.start();
    d.output.start();
    d.output.playSystemSound();
    d.output.playFile(QStringLiteral("/tmp/bell.wav"));
    QCOMPARE(d.opened, 1);
    QCOMPARE(d.recorder->plays(),
             QStringList({RecordingSound::SystemSound, QStringLiteral("/tmp/bell.wav")}));
}

void TestDeferredSoundOutput::playBeforeStart_opensAndPlaysThatSound_data()
{
    QTest::addColumn<QString>("file"); // empty: the system sound
    QTest::newRow("system sound") << QString();
    QTest::newRow("file") << QStringLiteral("/tmp/bell.wav");
}

void TestDeferredSoundOutput::playBeforeStart_opensAndPlaysThatSound()
{
    QFETCH(QString, file);
    Deferred d;
    if (file.isEmpty())
        d.output.playSystemSound();
    else
        d.output.playFile(file);
    // Starting after a play must neither open again nor repeat the sound: one opening, one
    // recorded play.
    d.output.start();
    QCOMPARE(d.opened, 1);
    QCOMPARE(d.recorder->plays(), QStringList(file.isEmpty() ? RecordingSound::SystemSound : file));
}

void TestDeferredSoundOutput::openerGivingNoOutput_playsAreSilent()
{
    int opened = 0;
    // A null result counts as opened: the second play must not run the opener again, so the count
    // stays 1.
    DeferredSoundOutput output([&opened] {
        ++opened;
        return std::unique_ptr<SoundOutput>();
    });
    output.playSystemSound();
    output.playFile(QStringLiteral("/tmp/bell.wav"));
    QCOMPARE(opened, 1);
}

void TestDeferredSoundOutput::failureOfOpenedOutput_isReportedByDeferredOutput()
{
    Deferred d;
    QSignalSpy failures(&d.output, &SoundOutput::outputFailed);
    d.output.start();
    const QString reason = QStringLiteral("no sound output: Connection refused");
    // Qt signals are public functions, so the test can raise the recorder's failure itself.
    Q_EMIT d.recorder->outputFailed(reason);
    QCOMPARE(failures.size(), 1);
    QCOMPARE(failures.first().first().toString(), reason);
}

QTEST_GUILESS_MAIN(TestDeferredSoundOutput)
#include "tst_deferredsoundoutput.moc"
