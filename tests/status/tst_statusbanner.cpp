/*
 * Checks the banner in two layers: ShowBanner alone on a plain QLabel, then the watchdog that
 * decides when the banner changes. The first tests draw or inspect one label per row. The others
 * build a WatchdogFixture, set the listening flag in the shared state, feed records through
 * senderHeard, move the manual clock and call tick, then read the state and the label back. No
 * real time passes and no socket is opened, so the timing cases can be exact to the millisecond.
 */
#include "status/senderwatchdog.h"
#include "status/statusbanner.h"
#include "support/darkscheme.h"
#include "support/manualclock.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

// QTest stores a data column's values by their meta-type, so the enum has to be declared as one
// for addColumn and QFETCH to carry it.
Q_DECLARE_METATYPE(BannerState)

namespace {

const QString InactiveText = QStringLiteral("Mirelox monitor not active");
const QString SilentText = QStringLiteral("No Mirelox UDP broadcast detected");
const QColor Orange(0xFF, 0x7F, 0x00);
const QColor Red(0xFF, 0x00, 0x00);
const QColor Green(0x00, 0xFF, 0x00);

// Reads the colour from the palette rather than from drawn pixels, so it works on a label that was
// never shown.
QColor bannerColour(const QLabel &banner)
{
    return banner.palette().color(QPalette::Window);
}

// Records the banner's text at each change of its colour.
class ColourChangeSpy : public QObject
{
public:
    explicit ColourChangeSpy(QLabel &banner) : m_banner(banner) { banner.installEventFilter(this); }
    QStringList textsAtColourChange;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // setPalette delivers PaletteChange before it returns, so the text read here is the one
        // the label had at the moment its colour changed.
        if (watched == &m_banner && event->type() == QEvent::PaletteChange)
            textsAtColourChange << m_banner.text();
        // False passes the event on, so the label still handles its own palette change.
        return false;
    }

private:
    QLabel &m_banner;
};

// A banner, the shared state and a clock the test moves.
struct WatchdogFixture
{
    // Members are built in the order declared, and the watchdog is handed the other three, so it
    // has to stay last.
    MonitorState state;
    ManualClock clock;
    QLabel banner{QStringLiteral("TopLabel")};
    SenderWatchdog watchdog{state, clock, banner};
};

} // namespace

class TestStatusBanner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showBanner_setsColourThenTextAndName_data();
    void showBanner_setsColourThenTextAndName();
    void showBanner_textReadsOnEveryColourInADarkScheme_data();
    void showBanner_textReadsOnEveryColourInADarkScheme();
    void heard_announcesOnceThenOnlyRecordsVersion();
    void tick_declaresSilenceOnlyPastTheLimitWhileListeningAndHeard_data();
    void tick_declaresSilenceOnlyPastTheLimitWhileListeningAndHeard();
    void silence_thenNextRecordAnnouncesAgainWithItsVersion();
};

void TestStatusBanner::showBanner_setsColourThenTextAndName_data()
{
    QTest::addColumn<BannerState>("state");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("colour");

    QTest::newRow("inactive") << BannerState::BannerInactive << QString() << InactiveText << Orange;
    QTest::newRow("no broadcast") << BannerState::BannerNoBroadcast << QString() << SilentText
                                  << Red;
    QTest::newRow("listen failed") << BannerState::BannerListenFailed << QString()
                                   << QStringLiteral("UDP conntection failed") << Red;
    QTest::newRow("detected") << BannerState::BannerDetected << QStringLiteral("2.5.4")
                              << QStringLiteral("Mirelox v2.5.4 UDP broadcast detected") << Green;
    // The leading space and the tag must both come through unchanged: " 3.0-rc1 <b>" directly
    // after the "v" gives "v 3.0-rc1 <b>".
    QTest::newRow("detected, version verbatim")
        << BannerState::BannerDetected << QStringLiteral(" 3.0-rc1 <b>")
        << QStringLiteral("Mirelox v 3.0-rc1 <b> UDP broadcast detected") << Green;
    // An empty version is no special case: the "v" stays and is followed by the space of the fixed
    // text.
    QTest::newRow("detected, empty version")
        << BannerState::BannerDetected << QString()
        << QStringLiteral("Mirelox v UDP broadcast detected") << Green;
}

void TestStatusBanner::showBanner_setsColourThenTextAndName()
{
    QFETCH(BannerState, state);
    QFETCH(QString, version);
    QFETCH(QString, text);
    QFETCH(QColor, colour);

    QLabel banner(QStringLiteral("TopLabel"));
    // A font unlike the default, so that the last check shows ShowBanner leaves the label's font
    // alone.
    banner.setFont(QFont(QStringLiteral("Courier New"), 8));
    const QColor textColour = banner.palette().color(QPalette::WindowText);
    ColourChangeSpy spy(banner);
    ShowBanner(banner, state, version);

    QCOMPARE(banner.text(), text);
    QCOMPARE(banner.textFormat(), Qt::PlainText); // a version never becomes markup
    QCOMPARE(bannerColour(banner), colour);
    QCOMPARE(banner.accessibleName(), text);
    // One entry holding the old text proves two things: the colour changed once, and it changed
    // before the text did. Setting the text first would have recorded the new text here.
    QCOMPARE(spy.textsAtColourChange, QStringList{QStringLiteral("TopLabel")});
    QCOMPARE(banner.palette().color(QPalette::WindowText), textColour);
    QCOMPARE(banner.font().family(), QStringLiteral("Courier New"));
}

void TestStatusBanner::showBanner_textReadsOnEveryColourInADarkScheme_data()
{
    QTest::addColumn<BannerState>("state");
    QTest::newRow("inactive") << BannerState::BannerInactive;
    QTest::newRow("no broadcast") << BannerState::BannerNoBroadcast;
    QTest::newRow("listen failed") << BannerState::BannerListenFailed;
    QTest::newRow("detected") << BannerState::BannerDetected;
}

void TestStatusBanner::showBanner_textReadsOnEveryColourInADarkScheme()
{
    QFETCH(BannerState, state);
    // The application palette is shared by the whole process. It is put back before the first
    // check, because a failing QCOMPARE returns at once and would leave the dark scheme to the
    // tests that follow.
    const QPalette light = QApplication::palette();
    QApplication::setPalette(DarkScheme(light));
    QLabel banner(QStringLiteral("TopLabel"));
    banner.resize(325, 22);
    banner.setAutoFillBackground(true);
    banner.setAlignment(Qt::AlignCenter);
    // Shown twice, so a state that follows another is checked as well as the first.
    ShowBanner(banner, BannerState::BannerDetected, QStringLiteral("2.5.4"));
    ShowBanner(banner, state, QStringLiteral("2.5.4"));
    // The label is rendered while the dark palette is still in force, since the roles it does not
    // set itself come from the application.
    const QImage shown = banner.grab().toImage();
    QApplication::setPalette(light);

    const QColor background = bannerColour(banner);
    // The text is centred, so this corner pixel shows the plain background. It proves the colour
    // was really painted before the contrast is measured against it.
    QCOMPARE(shown.pixelColor(1, 1), background);
    const double contrast = StrongestContrast(shown, shown.rect(), background);
    QVERIFY2(contrast >= 4.5, qPrintable(QString::number(contrast)));
}

void TestStatusBanner::heard_announcesOnceThenOnlyRecordsVersion()
{
    WatchdogFixture f;
    f.state.listening = true;
    f.watchdog.senderHeard(QStringLiteral("2.5.4"));
    QVERIFY(f.state.senderDetected);
    QCOMPARE(f.state.lastBroadcastMs, f.clock.elapsedMs());
    QCOMPARE(f.banner.text(), QStringLiteral("Mirelox v2.5.4 UDP broadcast detected"));
    QCOMPARE(bannerColour(f.banner), Green);

    // STOP shows "not active" but leaves the decoder counted as heard: a record then arriving
    // must not touch the banner, whatever it shows.
    ShowBanner(f.banner, BannerState::BannerInactive);
    // Without this step the second time check would also hold for a stale value; with it,
    // lastBroadcastMs has to move on by 3000.
    f.clock.advanceMs(3000);
    f.watchdog.senderHeard(QStringLiteral("2.6.0"));
    QCOMPARE(f.state.senderVersion, QStringLiteral("2.6.0"));
    QCOMPARE(f.state.lastBroadcastMs, f.clock.elapsedMs());
    QCOMPARE(f.banner.text(), InactiveText);
    QCOMPARE(bannerColour(f.banner), Orange);
}

void TestStatusBanner::tick_declaresSilenceOnlyPastTheLimitWhileListeningAndHeard_data()
{
    QTest::addColumn<bool>("listening");
    QTest::addColumn<bool>("heard");
    QTest::addColumn<qint64>("silenceMs");
    QTest::addColumn<qint64>("wallStepMs");
    QTest::addColumn<bool>("declaredSilent");

    constexpr qint64 hour = 3'600'000;
    QTest::newRow("shorter than the limit") << true << true << qint64(1000) << qint64(0) << false;
    // This row and the next pin the limit from both sides: 15120 ms still counts as heard, 15121
    // ms does not.
    QTest::newRow("exactly the limit") << true << true << qint64(15120) << qint64(0) << false;
    QTest::newRow("just past the limit") << true << true << qint64(15121) << qint64(0) << true;
    QTest::newRow("not listening, hours old") << false << true << 5 * hour << qint64(0) << false;
    QTest::newRow("listening, never heard") << true << false << 5 * hour << qint64(0) << false;
    // Measured by wall clock, the silence would be 15121 - 3600000 ms, a negative time, and would
    // go unnoticed. In the next row it would be 3601000 ms and be declared wrongly.
    QTest::newRow("wall clock stepped back an hour")
        << true << true << qint64(15121) << -hour << true;
    QTest::newRow("wall clock stepped forward an hour")
        << true << true << qint64(1000) << hour << false;
}

void TestStatusBanner::tick_declaresSilenceOnlyPastTheLimitWhileListeningAndHeard()
{
    QFETCH(bool, listening);
    QFETCH(bool, heard);
    QFETCH(qint64, silenceMs);
    QFETCH(qint64, wallStepMs);
    QFETCH(bool, declaredSilent);

    WatchdogFixture f;
    f.state.listening = true;
    // Gives the never-heard row a known start: its banner is already red with the silent text, and
    // tick has to leave it so.
    ShowBanner(f.banner, BannerState::BannerNoBroadcast);
    if (heard)
        f.watchdog.senderHeard(QStringLiteral("2.5.4"));
    // Set only after the record was heard, so the "not listening" row has a sender that was
    // detected earlier.
    f.state.listening = listening;
    const QString before = f.banner.text();

    f.clock.stepWallClock(wallStepMs);
    f.clock.advanceMs(silenceMs);
    f.watchdog.tick();

    QCOMPARE(f.state.senderDetected, heard && !declaredSilent);
    QCOMPARE(f.banner.text(), declaredSilent ? SilentText : before);
    QCOMPARE(bannerColour(f.banner), declaredSilent || !heard ? Red : Green);
}

void TestStatusBanner::silence_thenNextRecordAnnouncesAgainWithItsVersion()
{
    WatchdogFixture f;
    f.state.listening = true;
    f.watchdog.senderHeard(QStringLiteral("2.5.4"));
    // Fifteen ticks make 15000 ms, still 120 ms short of the limit, so the sender must count as
    // detected after the loop.
    for (int tick = 0; tick < 15; ++tick) {
        f.clock.advanceMs(1000);
        f.watchdog.tick();
    }
    QVERIFY(f.state.senderDetected);
    f.clock.advanceMs(1000); // 16 s of silence: the first tick past the limit
    f.watchdog.tick();
    QVERIFY(!f.state.senderDetected);
    QCOMPARE(f.banner.text(), SilentText);

    // A further tick in continued silence must leave the banner as it is.
    f.clock.advanceMs(1000);
    f.watchdog.tick();
    QCOMPARE(f.banner.text(), SilentText);

    // Silence cleared senderDetected, so this record counts as a first one again and is announced,
    // unlike a record that arrives while the sender is still detected.
    f.watchdog.senderHeard(QStringLiteral("2.6.0"));
    QVERIFY(f.state.senderDetected);
    QCOMPARE(f.banner.text(), QStringLiteral("Mirelox v2.6.0 UDP broadcast detected"));
}

QTEST_MAIN(TestStatusBanner)
#include "tst_statusbanner.moc"
