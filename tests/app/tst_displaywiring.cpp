/*
 * Drives the main form on a hand-moved clock and checks what its banner, clock label and log show
 * and where the keyboard focus ends up. FormFixture shows the form and fills the log with numbered
 * lines; the tests then send mouse events to the log's viewport, or call handlers such as
 * UdpTimerTimer() directly instead of waiting for a timer. Time passes for the form's clock when a
 * test advances it, so the expected readings are exact.
 */
#include "app/mainform.h"
#include "logview/linecolours.h"
#include "logview/messagelog.h"
#include "support/manualclock.h"

#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

namespace {

// The window shown and activated once, on a clock the test moves.
struct FormFixture
{
    // Shared with the form, so moving it here moves the time the form reads. It must stay declared
    // before form, whose initialiser uses it.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    TMainForm form{clock};

    bool activate()
    {
        form.show();
        return QTest::qWaitForWindowActive(&form);
    }

    // Each line carries its index in the call sign, K0ABC, K1ABC and so on, so that a test can
    // tell which lines a selection covers.
    void addLines(int count)
    {
        for (int i = 0; i < count; ++i)
            AddColoredLine(*form.Memo, QStringLiteral("134500 -12 1234 ~ CQ K%1ABC FN42").arg(i),
                           LineTextColour, LineBackground(LineClass::Cq), form.state().logFontSize);
    }

    // A point in the viewport just right of the middle of the line's first character; the line has
    // to be scrolled into view for a click there to hit it.
    QPoint pointOfLine(int line) const
    {
        return form.Memo->characterRect(form.Memo->lineStart(line)).center() + QPoint(2, 0);
    }
};

} // namespace

class TestDisplayWiring : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void activate_showsInactiveBanner();
    void log_showsItsLinesInTheWindowsFixedPitchFont();
    void doubleClick_clearsLogAndParksFocusLeavingAlertAndBanner();
    void click_leavesNoFocusInLogButMouseSelectionCopies();
    void senderHeard_announcesDecoderThroughTheBanner();
    void udpTick_showsLocalTimeInClockAndItsAccessibleName();
    void udpTick_showsTheLinesWaitingForTheLogsNextFrame();
};

void TestDisplayWiring::activate_showsInactiveBanner()
{
    FormFixture f;
    QVERIFY(f.activate());
    QCOMPARE(f.form.TopLabel->text(), QStringLiteral("Mirelox monitor not active"));
    QCOMPARE(f.form.TopLabel->accessibleName(), f.form.TopLabel->text());
    QCOMPARE(f.form.TopLabel->palette().color(QPalette::Window), QColor(0xFF, 0x7F, 0x00));
}

void TestDisplayWiring::log_showsItsLinesInTheWindowsFixedPitchFont()
{
    // The columns only line up under the header when every log character has the same width.
    FormFixture fixture;
    QVERIFY(fixture.activate());
    fixture.addLines(1);
    const QFont shown = fixture.form.Memo->shownFont(0);
    // QFontInfo gives the font really in use after matching, while the last check compares the
    // family name that was asked for.
    QCOMPARE(QFontInfo(shown).family(), QFontInfo(fixture.form.font()).family());
    QVERIFY(QFontInfo(shown).fixedPitch());
    QCOMPARE(fixture.form.Memo->attributesAt(0).fontFamily, fixture.form.font().family());
}

void TestDisplayWiring::doubleClick_clearsLogAndParksFocusLeavingAlertAndBanner()
{
    FormFixture f;
    QVERIFY(f.activate());
    f.addLines(3);
    f.form.AddPlainLine(QStringLiteral("Error: x"));
    // Started by hand, without an alert, to show that clearing the log leaves a running alert
    // alone.
    f.form.AlertTimer->start();
    const QString banner = f.form.TopLabel->text();

    QTest::mouseDClick(f.form.Memo->viewport(), Qt::LeftButton, {}, f.pointOfLine(1));

    QCOMPARE(f.form.Memo->text(), QString());
    QCOMPARE(QApplication::focusWidget(), f.form.DummyEdit);
    QVERIFY(f.form.AlertTimer->isActive());
    QCOMPARE(f.form.TopLabel->text(), banner);

    // The last line before the clearing was a plain one; a new line must still get its own green
    // background.
    f.addLines(1);
    QCOMPARE(f.form.Memo->attributesAt(0).background, QColor(0x66, 0xFF, 0x66));
}

void TestDisplayWiring::click_leavesNoFocusInLogButMouseSelectionCopies()
{
    FormFixture f;
    QVERIFY(f.activate());
    f.addLines(5);
    // The focus starts in another field, so that finding it in DummyEdit proves the press moved
    // it.
    f.form.PortEdit->setFocus();
    QCOMPARE(QApplication::focusWidget(), f.form.PortEdit);

    QWidget *viewport = f.form.Memo->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, f.pointOfLine(1));
    QCOMPARE(QApplication::focusWidget(), f.form.DummyEdit);
    QVERIFY(!f.form.Memo->hasFocus());
    QTest::mouseMove(viewport, f.pointOfLine(3));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, f.pointOfLine(3));
    const QString selected = f.form.Memo->selectedText();
    QVERIFY(selected.contains(QStringLiteral("K2ABC")));

    // The right button that opens the context menu bounces the focus as well; the selection
    // must survive it so that "Copy" has something to copy.
    QTest::mousePress(viewport, Qt::RightButton, {}, f.pointOfLine(2));
    QTest::mouseRelease(viewport, Qt::RightButton, {}, f.pointOfLine(2));
    QCOMPARE(QApplication::focusWidget(), f.form.DummyEdit);
    QCOMPARE(f.form.Memo->selectedText(), selected);
    f.form.Memo->copy();
    // selectedText() may part lines with paragraph separators where the clipboard has newlines, so
    // they are converted before comparing.
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QString(selected).replace(QChar::ParagraphSeparator, u'\n'));
}

void TestDisplayWiring::senderHeard_announcesDecoderThroughTheBanner()
{
    FormFixture f;
    QVERIFY(f.activate());
    // Moved on first, so that the recorded time cannot be mistaken for the clock's starting value.
    f.clock->advanceMs(500);
    f.form.SenderHeard(QStringLiteral("2.5.4"));
    QCOMPARE(f.form.TopLabel->text(), QStringLiteral("Mirelox v2.5.4 UDP broadcast detected"));
    QVERIFY(f.form.state().senderDetected);
    QCOMPARE(f.form.state().lastBroadcastMs, f.clock->elapsedMs());

    // Not listening: the watchdog stays out of it however old the record is.
    f.clock->advanceMs(3'600'000);
    f.form.UdpTimerTimer();
    QVERIFY(f.form.state().senderDetected);
    QCOMPARE(f.form.TopLabel->text(), QStringLiteral("Mirelox v2.5.4 UDP broadcast detected"));
}

void TestDisplayWiring::udpTick_showsLocalTimeInClockAndItsAccessibleName()
{
    FormFixture f;
    f.clock->setLocalNow(QDateTime(QDate(2019, 4, 5), QTime(14, 5, 9)));
    f.form.UdpTimerTimer();
    // Built with the system's locale, as month names and separators vary with it. The checks below
    // pin the parts that hold anyway: the year in front, and the time at the end wherever a colon
    // is used.
    const QString expected =
        FormatClockText(ClockPattern, f.clock->localNow(), ClockLocale::from(QLocale::system()));
    QCOMPARE(f.form.TimeLabel->text(), expected);
    QCOMPARE(f.form.TimeLabel->accessibleName(), expected);
    QVERIFY(expected.startsWith(QLatin1String("2019 ")));
    QVERIFY(expected.endsWith(QLatin1String("14:05:09")) || !expected.contains(u':'));

    f.clock->advanceMs(1000);
    f.form.UdpTimerTimer();
    // 14:05:09 plus 1000 ms ends in 10 seconds.
    QVERIFY(f.form.TimeLabel->text().endsWith(QLatin1String("10")));
}

// The clock's repaint each second is a frame of the window: the log's new lines go in it.
void TestDisplayWiring::udpTick_showsTheLinesWaitingForTheLogsNextFrame()
{
    FormFixture f;
    QVERIFY(f.activate());
    // No events are processed between adding the lines and the tick, so the log is still behind
    // and only the direct call can bring it up to date.
    f.addLines(40);
    QVERIFY(f.form.Memo->isCatchingUp());
    f.form.UdpTimerTimer();
    QVERIFY(!f.form.Memo->isCatchingUp());
    const QScrollBar *bar = f.form.Memo->verticalScrollBar();
    // Without this the next check would prove nothing: in a log that fits its view, value and
    // maximum are both 0.
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
}

QTEST_MAIN(TestDisplayWiring)
#include "tst_displaywiring.moc"
