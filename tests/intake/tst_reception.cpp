/*
 * Sends hand-made or simulated records to a listening monitor and checks the resulting log lines,
 * colours, banner and alert state. Before each test a fresh Monitor is started on its own port,
 * and afterwards it is destroyed. Sending only puts datagrams on the socket; the form sees them
 * once the event loop runs, so each test waits for a line count or banner text before comparing.
 * Where a datagram must leave no trace, a later one that does leave a line marks the point at
 * which it has been handled. Silence is simulated by advancing the fixture's clock and calling the
 * timer handler directly.
 */
#include "app/clickableimage.h"
#include "loopback.h"
#include "monitorfixture.h"
#include "support/builtprogram.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

namespace {
const QColor Black(0x00, 0x00, 0x00);
const QColor AlertOrange(0xFF, 0xAF, 0x00);
const QColor CqGreen(0x66, 0xFF, 0x66);
const QColor PlainWhite(0xFF, 0xFF, 0xFF);
const QString NoBroadcast = QStringLiteral("No Mirelox UDP broadcast detected");
// An upper limit, not a delay: the QTRY macros return as soon as their condition holds.
constexpr int ArrivalMs = 5000;

// The defaults give an ordinary message without an alert. Tests change one field at a time;
// record("CQ", "x") gives "Mirelox|2.5.4|M|x|1432|-12|014074350|~|CQ".
QByteArray record(const QByteArray &message, const QByteArray &flags = "ooooooo",
                  const QByteArray &kind = "M", const QByteArray &version = "2.5.4")
{
    return "Mirelox|" + version + '|' + kind + '|' + flags + "|1432|-12|014074350|~|" + message;
}
// What the log shows for record(message): the frequency without its leading zero, padded to 9.
QString shown(const QByteArray &message)
{
    // 014074350 loses its zero and becomes 8 digits, so one padding blank joins the separator and
    // two blanks stand before it. Decoding from UTF-8 turns invalid bytes into replacement
    // characters, as expected in the log.
    return QString::fromUtf8("1432 -12  14074350 ~ " + message);
}

// The values are positional and must follow the member order of LogLine.
LogLine coloured(const QString &text, const QColor &background)
{
    return {text, Black, background, 8, true};
}
} // namespace

class TestReception : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void messages_arriveAsLinesColouredByClassInOrder();
    void alertOnly_logsAlertLinesOnly();
    void datagramsOfOtherSendersOrKinds_leaveNoLine();
    void badInput_isShownLiterallyWithoutHarm_data();
    void badInput_isShownLiterallyWithoutHarm();
    void receiveError_isLoggedPlainAndListeningGoesOn();
    void simulatorRecords_arriveAsTheirLines();
    void simulatorDecoderPattern_sendsBurstsLinesAndAnAlertEachPeriod();
    void banner_anyRecordAnnouncesAndWatchdogEndsIt();
    void banner_datagramsOfOtherSendersAreNoSignOfLife();
    void banner_restartAnnouncesAgainWithNewVersion();
    void alertLine_isHandedToTheAlertController();

private:
    void sendAll(const QList<QByteArray> &datagrams);
    // Takes a new snapshot on each call, which lets the QTRY macros see lines that arrive while
    // they wait.
    QList<LogLine> lines() const { return logLines(*m_monitor->form.Memo); }

    QTemporaryDir m_workDir; // keeps any settings file away from the build tree
    std::unique_ptr<Monitor> m_monitor;
    // Zero until init() picks a port; sendAll() relies on init() having run.
    quint16 m_port = 0;
};

void TestReception::initTestCase()
{
    QVERIFY(m_workDir.isValid());
    QVERIFY(QDir::setCurrent(m_workDir.path()));
}

// Qt Test calls this before each test function and, for data-driven tests, before each row, so
// every row starts with an empty log and a newly chosen port.
void TestReception::init()
{
    m_monitor = std::make_unique<Monitor>();
    m_port = loopback::freePort();
    m_monitor->startOn(m_port);
    QVERIFY(m_monitor->form.state().listening);
}

void TestReception::cleanup()
{
    // Ends the old form before init() builds the next, so a late datagram cannot reach another
    // test's log.
    m_monitor.reset();
}

// A failed QVERIFY returns from this helper only: the test is marked as failed and the remaining
// datagrams stay unsent, but the caller carries on.
void TestReception::sendAll(const QList<QByteArray> &datagrams)
{
    for (const QByteArray &datagram : datagrams)
        QVERIFY(loopback::send(m_port, datagram));
}

void TestReception::messages_arriveAsLinesColouredByClassInOrder()
{
    // Any flags other than seven small o's make an alert, which outranks CQ. Green needs "CQ"
    // followed by a blank, so a bare "CQ" and "CQDX K1ABC" stay white.
    sendAll({record("CQ DL1ABC JO62"), record("W1AW DL1ABC -12"),
             record("DL1ABC W1AW R-08", "ooooAoo"), record("CQ DX K1ABC FN42", "OOOOOOO"),
             record("CQ"), record("CQDX K1ABC")});
    const QList<LogLine> expected = {
        coloured(shown("CQ DL1ABC JO62"), CqGreen),
        coloured(shown("W1AW DL1ABC -12"), PlainWhite),
        coloured(shown("DL1ABC W1AW R-08"), AlertOrange),
        coloured(shown("CQ DX K1ABC FN42"), AlertOrange), // an alert first, whatever it says
        coloured(shown("CQ"), PlainWhite),
        coloured(shown("CQDX K1ABC"), PlainWhite),
    };
    QTRY_COMPARE_WITH_TIMEOUT(lines().size(), expected.size(), ArrivalMs);
    QCOMPARE(lines(), expected);
}

void TestReception::alertOnly_logsAlertLinesOnly()
{
    // Empty flags and "x" both count as alerts. The last datagram is one of them, so once two
    // lines are there the ordinary records before it have been handled too.
    m_monitor->form.AlertOnlyBox->setChecked(true);
    sendAll({record("CQ DL1ABC JO62"), record("W1AW DL1ABC -12"), record("CQ K1ABC FN42", ""),
             record("W1AW DL1ABC RR73"), record("K1ABC W1AW 73", "x")});
    const QList<LogLine> expected = {coloured(shown("CQ K1ABC FN42"), AlertOrange),
                                     coloured(shown("K1ABC W1AW 73"), AlertOrange)};
    QTRY_COMPARE_WITH_TIMEOUT(lines().size(), expected.size(), ArrivalMs);
    QCOMPARE(lines(), expected);

    m_monitor->form.AlertOnlyBox->setChecked(false);
    sendAll({record("CQ DL1ABC JO62")});
    // Three, not six: the records held back while the box was checked do not turn up later.
    QTRY_COMPARE_WITH_TIMEOUT(lines().size(), 3, ArrivalMs);
    QCOMPARE(lines().last(), coloured(shown("CQ DL1ABC JO62"), CqGreen));
}

void TestReception::datagramsOfOtherSendersOrKinds_leaveNoLine()
{
    sendAll({QByteArray("Mirelox|2|M|ooooooo"), // 19 bytes
             QByteArray("mirelox|2.5.4|M|ooooooo|1432|-12|014074350|~|CQ DL1ABC"),
             QByteArray("Mirelox |2.5.4|M|ooooooo|1432|-12|014074350|~|CQ DL1ABC"),
             record("CQ DL1ABC JO62", "ooooooo", "S"), record("CQ DL1ABC JO62", "ooooooo", "m"),
             record("CQ DL1ABC JO62", "ooooAoo", "MM"), record("SENTINEL")});
    // The sentinel is sent last, so a line from any datagram before it would stand first and fail
    // the text check. The cases vary the tag's case and spacing and the kind, including "MM" with
    // alert flags.
    QTRY_COMPARE_WITH_TIMEOUT(lines().size(), 1, ArrivalMs);
    QCOMPARE(lines().first().text, shown("SENTINEL"));
}

void TestReception::badInput_isShownLiterallyWithoutHarm_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QString>("line"); // null: not logged

    const QByteArray header = record(QByteArray());
    // 65,507 is the largest IPv4 UDP payload: 65,535 less 20 bytes of IP header and 8 of UDP
    // header. Subtracting the empty record's size makes the whole datagram exactly that long.
    const QByteArray longMessage(65'507 - header.size(), 'x');
    QTest::newRow("largest datagram") << record(longMessage) << shown(longMessage);
    QTest::newRow("largest, all 0xFF") << QByteArray(65'507, '\xff') << QString();
    // The explicit length is needed because a QByteArray built from a plain literal ends at the
    // first NUL, which here would leave "CQ A".
    QTest::newRow("NUL bytes") << record(QByteArray("CQ A\0B\0", 7))
                               << shown(QByteArray("CQ A\0B\0", 7));
    // All 38 bytes are passed, so the tag field is "Mirelox" plus a NUL, which must not be taken
    // for the tag.
    QTest::newRow("NUL in the tag")
        << QByteArray("Mirelox\0|2.5.4|M|ooooooo|1432|x|y|z|CQ", 38) << QString();
    QTest::newRow("invalid UTF-8")
        << record("\xff\xfe \xc3 \xe2\x82 DX") << shown("\xff\xfe \xc3 \xe2\x82 DX");
    // The expected text is spelled out in code points instead of going through shown(), so the
    // decoding is checked independently: C3 A9 becomes U+00E9 and E2 88 9E becomes U+221E.
    QTest::newRow("valid UTF-8") << record("CQ \xc3\xa9t\xc3\xa9 \xe2\x88\x9e")
                                 << QStringLiteral("1432 -12  14074350 ~ CQ \u00E9t\u00E9 \u221E");
    QTest::newRow("control characters")
        << record("\x01\x07\x1b[31mRED\t\x7f") << shown("\x01\x07\x1b[31mRED\t\x7f");
    QTest::newRow("markup") << record("<b>CQ</b> &amp; <img src=x> <a href=\"y\">")
                            << shown("<b>CQ</b> &amp; <img src=x> <a href=\"y\">");
}

void TestReception::badInput_isShownLiterallyWithoutHarm()
{
    QFETCH(QByteArray, datagram);
    QFETCH(QString, line);

    sendAll({datagram, record("SENTINEL")});
    // A null line means that only the sentinel is logged; otherwise the tested line comes before
    // it.
    const qsizetype expectedLines = line.isNull() ? 1 : 2;
    QTRY_COMPARE_WITH_TIMEOUT(lines().size(), expectedLines, ArrivalMs);
    const QList<LogLine> got = lines();
    QCOMPARE(got.last().text, shown("SENTINEL"));
    if (!line.isNull()) {
        // Comparing lengths first reports a cut at a NUL or a size limit as two plain numbers.
        QCOMPARE(got.first().text.size(), line.size());
        QCOMPARE(got.first().text, line);
        QVERIFY(got.first().uniform);
        QCOMPARE(got.first().foreground, Black);
        // Only the invalid UTF-8 row contains 0xFE. Its expected text comes from the same kind of
        // decoding, so this checks separately that the bad bytes became visible replacement
        // characters and were not dropped.
        if (QByteArrayView(datagram).contains('\xfe'))
            QVERIFY(got.first().text.count(QChar::ReplacementCharacter) >= 3);
    }
}

// An empty datagram serves as the receive error. It gets a line without a background of its own,
// and the record after it must still be logged as usual.
void TestReception::receiveError_isLoggedPlainAndListeningGoesOn()
{
    sendAll({QByteArray(), record("CQ DL1ABC JO62")});
    QTRY_COMPARE_WITH_TIMEOUT(lines().size(), 2, ArrivalMs);
    const QList<LogLine> got = lines();
    QCOMPARE(got.first().text, QStringLiteral("Error: Receive Error [0 on recvfrom with UDP]"));
    QVERIFY(!got.first().background.isValid());
    QCOMPARE(got.last(), coloured(shown("CQ DL1ABC JO62"), CqGreen));
    QVERIFY(m_monitor->form.state().listening);
    QCOMPARE(m_monitor->form.StartButton->text(), QStringLiteral("STOP"));
}

void TestReception::simulatorRecords_arriveAsTheirLines()
{
    SKIP_WHERE_NO_PROCESS_STARTS();
    QProcess simulator;
    startBuiltProgram(simulator, QStringLiteral(MIRELOX_DECODER_SIM),
                      {QStringLiteral("--port"), QString::number(m_port), QStringLiteral("--count"),
                       QStringLiteral("80"), QStringLiteral("--burst"), QStringLiteral("--seed"),
                       QStringLiteral("7"), QStringLiteral("--quiet")});
    // Waiting this way keeps the event loop running, so the monitor takes datagrams in while the
    // simulator is still sending; a blocking waitForFinished() would leave them to pile up in the
    // socket buffer.
    QTRY_VERIFY_WITH_TIMEOUT(simulator.state() == QProcess::NotRunning, 10000);
    QCOMPARE(simulator.exitCode(), 0);
    const QString summary = QString::fromLocal8Bit(simulator.readAllStandardOutput());
    const QRegularExpressionMatch counts =
        QRegularExpression(
            QStringLiteral("sent 80 of 80 .*: (\\d+) CQ, (\\d+) plain, (\\d+) alert, (\\d+) other"))
            .match(summary);
    QVERIFY2(counts.hasMatch(), qPrintable(summary));
    const int cq = counts.captured(1).toInt();
    const int plain = counts.captured(2).toInt();
    const int alert = counts.captured(3).toInt();
    // Each class has to occur at least once, or the counts below could match without testing it.
    QVERIFY(cq > 0 && plain > 0 && alert > 0 && counts.captured(4).toInt() > 0);

    // Records counted as "other" must leave no line, so they are left out of the sum.
    QTRY_COMPARE_WITH_TIMEOUT(lines().size(), cq + plain + alert, ArrivalMs);
    // Index 0 counts orange, 1 green and 2 every other background.
    int seen[3] = {};
    for (const LogLine &line : lines()) {
        QVERIFY(line.uniform);
        QCOMPARE(line.foreground, Black);
        seen[line.background == AlertOrange ? 0 : line.background == CqGreen ? 1 : 2]++;
    }
    QCOMPARE(seen[0], alert);
    QCOMPARE(seen[1], cq);
    QCOMPARE(seen[2], plain);
}

void TestReception::simulatorDecoderPattern_sendsBurstsLinesAndAnAlertEachPeriod()
{
    SKIP_WHERE_NO_PROCESS_STARTS();
    const QString sentTimes = m_workDir.filePath(QStringLiteral("sent-times"));
    QProcess simulator;
    // One period of 4 s from now: its burst, 4 s of lines, the burst after it.
    startBuiltProgram(simulator, QStringLiteral(MIRELOX_DECODER_SIM),
                      {QStringLiteral("--port"), QString::number(m_port),
                       QStringLiteral("--periods"), QStringLiteral("1"), QStringLiteral("--period"),
                       QStringLiteral("4"), QStringLiteral("--start-at"),
                       QString::number(QDateTime::currentMSecsSinceEpoch() / 1000.0, 'f', 3),
                       QStringLiteral("--seed"), QStringLiteral("7"),
                       QStringLiteral("--sent-times"), sentTimes, QStringLiteral("--quiet")});
    // The period alone lasts 4 s of real time; the limit is generous for slow machines.
    QTRY_VERIFY_WITH_TIMEOUT(simulator.state() == QProcess::NotRunning, 60000);
    QCOMPARE(simulator.exitCode(), 0);
    const QString summary = QString::fromLocal8Bit(simulator.readAllStandardOutput());
    // The backreference \1 demands that the number sent equals the number planned, and the literal
    // text demands exactly one alert and no other records.
    const QRegularExpressionMatch counts =
        QRegularExpression(
            QStringLiteral("sent (\\d+) of \\1 .*: (\\d+) CQ, (\\d+) plain, 1 alert, "
                           "0 other"))
            .match(summary);
    QVERIFY2(counts.hasMatch(), qPrintable(summary));
    const int sent = counts.captured(1).toInt();
    // Two bursts of 30 to 60 lines plus 4 s at 5 to 10 lines a second give 80 to 160.
    QVERIFY2(sent >= 2 * 30 + 4 * 5 && sent <= 2 * 60 + 4 * 10, qPrintable(summary));
    QVERIFY(counts.captured(2).toInt() > 0 && counts.captured(3).toInt() > 0);
    QTRY_COMPARE_WITH_TIMEOUT(lines().size(), sent, ArrivalMs);

    // One line a record sent, on the monotonic clock, in the order sent.
    QFile file(sentTimes);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Without trimming, the final newline would add an empty element and spoil the count.
    const QList<QByteArray> times = file.readAll().trimmed().split('\n');
    QCOMPARE(times.size(), sent);
    qint64 previous = 0;
    int alerts = 0;
    for (const QByteArray &line : times) {
        const QList<QByteArray> fields = line.split(' ');
        QCOMPARE(fields.size(), 2);
        // Equal times are allowed, as records in a burst may share one clock value.
        QVERIFY(fields[0].toLongLong() >= previous);
        previous = fields[0].toLongLong();
        alerts += fields[1] == "alert";
    }
    QCOMPARE(alerts, 1);
}

void TestReception::banner_anyRecordAnnouncesAndWatchdogEndsIt()
{
    Monitor &monitor = *m_monitor;
    QCOMPARE(monitor.banner(), NoBroadcast);

    // A status record is no line, but the decoder is heard.
    sendAll({record("", "ooooooo", "S", "9.9")});
    QTRY_COMPARE_WITH_TIMEOUT(monitor.banner(),
                              QStringLiteral("Mirelox v9.9 UDP broadcast detected"), ArrivalMs);
    QCOMPARE(monitor.bannerColour(), QColor(0x00, 0xFF, 0x00));
    QCOMPARE(lines().size(), 0);

    // 15.12 s of silence is still within the limit; the tick after it is not.
    monitor.clock->advanceMs(15'120);
    // Moving the clock does not update the banner by itself; the tick compares the times. The
    // limit lies between the 15,120 ms tested here and the 16,120 ms reached by the second step.
    monitor.form.UdpTimerTimer();
    QCOMPARE(monitor.banner(), QStringLiteral("Mirelox v9.9 UDP broadcast detected"));
    monitor.clock->advanceMs(1'000);
    monitor.form.UdpTimerTimer();
    QCOMPARE(monitor.banner(), NoBroadcast);

    // With alerts only, an unlogged call still brings the decoder back.
    monitor.form.AlertOnlyBox->setChecked(true);
    // A version unlike the first shows that the banner text comes from this record and not from
    // the one heard before the silence.
    sendAll({record("CQ DL1ABC JO62", "ooooooo", "M", "9.10")});
    QTRY_COMPARE_WITH_TIMEOUT(monitor.banner(),
                              QStringLiteral("Mirelox v9.10 UDP broadcast detected"), ArrivalMs);
    QCOMPARE(lines().size(), 0);
}

void TestReception::banner_datagramsOfOtherSendersAreNoSignOfLife()
{
    Monitor &monitor = *m_monitor;
    // An empty datagram follows them as a marker: its error line shows they have been handled.
    sendAll({QByteArray("Mirelox|2|M|ooooooo"),
             QByteArray("Other|6.6|M|ooooooo|1432|-12|014074350|~|CQ DL1ABC"), QByteArray()});
    // The first datagram has the right tag but is too short, the second is complete but has
    // another tag. The single line is the empty datagram's error, so neither of them was logged.
    QTRY_COMPARE_WITH_TIMEOUT(lines().size(), 1, ArrivalMs);
    QCOMPARE(monitor.banner(), NoBroadcast);
    QVERIFY(!monitor.form.state().senderDetected);
    QVERIFY(monitor.form.state().senderVersion.isEmpty());
}

void TestReception::banner_restartAnnouncesAgainWithNewVersion()
{
    Monitor &monitor = *m_monitor;
    sendAll({record("CQ DL1ABC JO62", "ooooooo", "M", "1.0")});
    QTRY_COMPARE_WITH_TIMEOUT(monitor.banner(),
                              QStringLiteral("Mirelox v1.0 UDP broadcast detected"), ArrivalMs);
    // STOP, then START on the same port. The old version must be forgotten at once, before any new
    // record arrives.
    monitor.press();
    monitor.press();
    QCOMPARE(monitor.banner(), NoBroadcast);
    QVERIFY(!monitor.form.state().senderDetected);
    sendAll({record("CQ DL1ABC JO62", "ooooooo", "M", "1.1")});
    QTRY_COMPARE_WITH_TIMEOUT(monitor.banner(),
                              QStringLiteral("Mirelox v1.1 UDP broadcast detected"), ArrivalMs);
}

void TestReception::alertLine_isHandedToTheAlertController()
{
    TMainForm &form = m_monitor->form;
    form.AlertBox->setChecked(true);
    sendAll({record("CQ DL1ABC JO62"), record("DL1ABC W1AW R-08", "ooooAoo")});
    QTRY_COMPARE_WITH_TIMEOUT(lines().size(), 2, ArrivalMs);
    // Of the two records only the second carries alert flags, so it is the one that sets the timer
    // going.
    QVERIFY(form.AlertTimer->isActive());
    // isHidden() is used because isVisible() would also depend on the form's window being shown.
    QVERIFY(!form.MuteImage->isHidden());
    // Keeps further alert ticks from running before cleanup() destroys the form.
    form.AlertTimer->stop();
}

QTEST_MAIN(TestReception)
#include "tst_reception.moc"
