/*
 * Drives the whole main form over real loopback sockets and checks what START and STOP do to the
 * port field, the button, the banner, the log and the socket. Each test builds its own Monitor,
 * starts it on a port reported free, and compares the visible widgets with form.state(). Received
 * lines need the event loop, so tests wait for them with QTRY macros before going on. The working
 * directory is changed once, before the first Monitor exists.
 */
#include "loopback.h"
#include "monitorfixture.h"

#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

namespace {
const QColor Red(0xFF, 0x00, 0x00);
const QColor Orange(0xFF, 0x7F, 0x00);
const QString NotActive = QStringLiteral("Mirelox monitor not active");
const QString NoBroadcast = QStringLiteral("No Mirelox UDP broadcast detected");
const QString ListenFailed = QStringLiteral("UDP conntection failed");

// Names the Active group explicitly, so the same colour is read whether the field is enabled,
// disabled or without focus.
QColor portFieldColour(const TMainForm &form)
{
    return form.PortEdit->palette().color(QPalette::Active, QPalette::Base);
}

// Only the message varies: cqRecord("DL1ABC JO62") ends in "|~|CQ DL1ABC JO62".
QByteArray cqRecord(const QByteArray &message)
{
    return "Mirelox|2.5.4|M|ooooooo|1432|-12|014074350|~|CQ " + message;
}
} // namespace

class TestListening : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void portField_validityColoursFieldAndGatesStart_data();
    void portField_validityColoursFieldAndGatesStart();
    void startStop_followTheStateTable();
    void secondMonitorOnSamePort_logsBindErrorThenShowsFailure();
    void datagramsSentWhileStopped_areNotShownAfterStart();

private:
    QTemporaryDir m_workDir; // keeps any settings file away from the build tree
};

void TestListening::initTestCase()
{
    // A failure here makes Qt Test skip all the test functions, so none runs in the original
    // directory.
    QVERIFY(m_workDir.isValid());
    QVERIFY(QDir::setCurrent(m_workDir.path()));
}

// The accepted range is 1024 to 19151, both included, in plain ASCII digits; leading zeros do not
// count against the length.
void TestListening::portField_validityColoursFieldAndGatesStart_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");

    QTest::newRow("lowest") << QStringLiteral("1024") << true;
    QTest::newRow("highest") << QStringLiteral("19151") << true;
    QTest::newRow("leading zero") << QStringLiteral("02238") << true;
    QTest::newRow("many leading zeros") << QStringLiteral("0000019151") << true;
    QTest::newRow("below") << QStringLiteral("1023") << false;
    QTest::newRow("above") << QStringLiteral("19152") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("letters") << QStringLiteral("22a8") << false;
    // A strtol-like parser would take this row and the "+2238" row as 2238, so both fail unless
    // the text itself is checked.
    QTest::newRow("leading blank") << QStringLiteral(" 2238") << false;
    QTest::newRow("sign") << QStringLiteral("+2238") << false;
    QTest::newRow("negative") << QStringLiteral("-2238") << false;
    // This is 2^32 + 2238: cut to 32 bits it would become the valid port 2238.
    QTest::newRow("beyond 32 bits") << QStringLiteral("4294969534") << false;
    QTest::newRow("other digits") << QStringLiteral("\u0662\u0662\u0663\u0668") << false;
}

void TestListening::portField_validityColoursFieldAndGatesStart()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);

    Monitor monitor;
    TMainForm &form = monitor.form;
    // Come from the opposite state, so the change has something to undo.
    form.PortEdit->setText(valid ? QStringLiteral("1") : QStringLiteral("2238"));
    // A row with valid text starts from "1" with the button disabled, an invalid one from "2238"
    // with it enabled.
    QCOMPARE(form.StartButton->isEnabled(), !valid);

    form.PortEdit->setText(text);
    QCOMPARE(form.StartButton->isEnabled(), valid);
    QCOMPARE(portFieldColour(form),
             valid ? QPalette().color(QPalette::Active, QPalette::ToolTipBase) : Red);
    QCOMPARE(form.state().udpPort, quint16(2238)); // only START takes the port
}

void TestListening::startStop_followTheStateTable()
{
    const quint16 port = loopback::freePort();
    Monitor monitor;
    TMainForm &form = monitor.form;

    monitor.startOn(port, QStringLiteral("0"));
    QCOMPARE(form.state().udpPort, port);
    // Listening and hearing a sender are separate: the flag is already true while the banner still
    // says that no broadcast was detected.
    QVERIFY(form.state().listening);
    QCOMPARE(form.StartButton->text(), QStringLiteral("STOP"));
    QCOMPARE(form.StartButton->accessibleName(), QStringLiteral("STOP"));
    QVERIFY(!form.PortEdit->isEnabled());
    QCOMPARE(monitor.banner(), NoBroadcast);
    QCOMPARE(monitor.bannerColour(), Red);
    // Asks the system rather than the form, so a flag set without a bound socket would fail here.
    QVERIFY(!loopback::portIsFree(port));

    QVERIFY(loopback::send(port, cqRecord("DL1ABC JO62")));
    // The line has to be in the log before STOP, or the last check of this test would prove
    // nothing.
    QTRY_COMPARE_WITH_TIMEOUT(logTexts(*form.Memo).size(), 1, 5000);

    monitor.press();
    QVERIFY(!form.state().listening);
    QCOMPARE(form.StartButton->text(), QStringLiteral("START"));
    QCOMPARE(form.StartButton->accessibleName(), QStringLiteral("START"));
    QVERIFY(form.PortEdit->isEnabled());
    QCOMPARE(monitor.banner(), NotActive);
    QCOMPARE(monitor.bannerColour(), Orange);
    QVERIFY(loopback::portIsFree(port));
    QCOMPARE(logTexts(*form.Memo).size(), 1); // STOP leaves the log alone
}

void TestListening::secondMonitorOnSamePort_logsBindErrorThenShowsFailure()
{
    const quint16 port = loopback::freePort();
    Monitor first;
    first.startOn(port);
    QVERIFY(first.form.state().listening);

    Monitor second;
    // The error line must be in the log before the banner reports the failure.
    const QString bannerBefore = second.banner();
    QString bannerWhenLogged;
    // Each linesChanged overwrites the string, so it ends up holding the banner as it stood at the
    // latest log change.
    connect(second.form.Memo, &MessageLog::linesChanged, this,
            [&] { bannerWhenLogged = second.banner(); });
    second.startOn(port);

    // 98 is EADDRINUSE on Linux; the text after it comes from strerror and so follows the C
    // library and locale.
    const QString expected = QStringLiteral("Error: Error on bind [98]: ") +
                             QString::fromLocal8Bit(std::strerror(EADDRINUSE));
    const QList<LogLine> lines = logLines(*second.form.Memo);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first().text, expected);
    QVERIFY(!lines.first().background.isValid()); // plain: the log's own colours
    QCOMPARE(bannerWhenLogged, bannerBefore);
    QCOMPARE(second.banner(), ListenFailed);
    QCOMPARE(second.bannerColour(), Red);
    // After a failed bind the button still reads STOP and the field stays locked although nothing
    // listens, so one press is needed to get back to START.
    QCOMPARE(second.form.StartButton->text(), QStringLiteral("STOP"));
    QVERIFY(!second.form.PortEdit->isEnabled());
    QVERIFY(!second.form.state().listening);

    second.press();
    QCOMPARE(second.form.StartButton->text(), QStringLiteral("START"));
    QVERIFY(second.form.PortEdit->isEnabled());
    QCOMPARE(second.banner(), NotActive);
    QCOMPARE(logTexts(*second.form.Memo).size(), 1);

    // Another port works, and the first monitor kept its port all along.
    second.startOn(loopback::freePort());
    QVERIFY(second.form.state().listening);
    QCOMPARE(second.banner(), NoBroadcast);
    QVERIFY(loopback::send(port, cqRecord("DL1ABC JO62")));
    QTRY_COMPARE_WITH_TIMEOUT(logTexts(*first.form.Memo).size(), 1, 5000);
}

void TestListening::datagramsSentWhileStopped_areNotShownAfterStart()
{
    const quint16 port = loopback::freePort();
    Monitor monitor;
    MessageLog &log = *monitor.form.Memo;
    monitor.startOn(port);
    QVERIFY(loopback::send(port, cqRecord("BEFORE STOP")));
    QTRY_COMPARE_WITH_TIMEOUT(logTexts(log).size(), 1, 5000);

    monitor.press();
    // UDP needs no receiver, so the send is expected to succeed with the port closed.
    QVERIFY(loopback::send(port, cqRecord("WHILE STOPPED 1")));
    QVERIFY(loopback::send(port, cqRecord("WHILE STOPPED 2")));
    monitor.press();
    QVERIFY(monitor.form.state().listening);
    QVERIFY(loopback::send(port, cqRecord("AFTER START")));
    // Datagrams arrive in the order sent, so a "WHILE STOPPED" line would come second and the
    // check of the last line would fail.
    QTRY_COMPARE_WITH_TIMEOUT(logTexts(log).size(), 2, 5000);
    QVERIFY(logTexts(log).last().endsWith(QLatin1String("CQ AFTER START")));
}

QTEST_MAIN(TestListening)
#include "tst_listening.moc"
