/*
 * Sends datagrams over loopback to a listening main form and checks which notifications reach a
 * recorder on the session bus. Each test builds a Fixture, checks ready, and then moves the
 * activation between the form and a second window while records come in. Calls over the bus arrive
 * later than the log lines that cause them, so the tests poll the recorder with a timeout before
 * they compare its calls. Without a session bus the whole class is skipped.
 */
#include "app/desktopalerts.h"
#include "app/mainform.h"
#include "logview/messagelog.h"
#include "intake/loopback.h"
#include "notificationrecorder.h"
#include "support/manualclock.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

// The monitor listening on loopback, with its desktop alerts on the test's private session bus,
// where a recording service stands in for the desktop's (unless the test does without), and
// another window to go away to.
struct Fixture
{
    // The recorder is created before DesktopAlerts, so that the service can be on the bus when the
    // first alert comes. A constructor cannot make the calling test return through QVERIFY, so
    // each setup result is folded into ready, which a test must check first.
    explicit Fixture(bool service = true)
    {
        // A named connection of its own keeps the recorder apart from sessionBus(), so calls to it
        // travel over the bus as they would to another program.
        if (service)
            recorder = std::make_unique<NotificationRecorder>(QDBusConnection::connectToBus(
                QDBusConnection::SessionBus, QStringLiteral("recorder")));
        new DesktopAlerts(form, nullptr, [this](const QString &line) { reported.append(line); });
        form.show();
        form.activateWindow();
        ready = QTest::qWaitForWindowActive(&form) && (!recorder || recorder->registered()) &&
                port != 0;
        form.PortEdit->setText(QString::number(port));
        form.StartButton->click();
        ready = ready && form.state().listening;
        other.resize(200, 100);
    }

    std::unique_ptr<NotificationRecorder> recorder;
    // Declared before form and therefore destroyed after it: a line reported while the form is
    // being torn down still has a list to go to.
    QStringList reported;
    TMainForm form{std::make_shared<ManualClock>()};
    QWidget other;
    // Chosen before the constructor body types it into the port field; 0 leaves ready false.
    quint16 port = loopback::freePort();
    bool ready = false;

    // Both conditions count: the other window must have the activation and the form must have lost
    // it, or an alert would still find the form active.
    bool goAway()
    {
        other.show();
        other.activateWindow();
        return QTest::qWaitForWindowActive(&other) && !form.isActiveWindow();
    }
    bool comeBack()
    {
        form.activateWindow();
        return QTest::qWaitForWindowActive(&form);
    }
    // One record of the decoder, waited for until the log holds it.
    bool receive(const QString &message, bool alert = true)
    {
        // Counted before the datagram goes out, so that a quick arrival is not missed: with 3
        // lines in the log, the wait ends at 4. It runs the event loop meanwhile, and gives up
        // with false after 20 seconds or when sending fails.
        const qsizetype lines = form.Memo->lineCount();
        // The two kinds of record differ in a single character, the A in the fourth field.
        const QByteArray datagram = "Mirelox|1.4.2|M|" + QByteArray(alert ? "ooooAoo" : "ooooooo") +
                                    "|1345|-12|000014074|~|" + message.toUtf8();
        return loopback::send(port, datagram) &&
               QTest::qWaitFor([&] { return form.Memo->lineCount() > lines; }, 20000);
    }
    // Needs the recorder, so it must not be called on a Fixture built with false.
    QList<NotificationRecorder::Call> notified() const { return recorder->notifyCalls(); }
    // Looks at the newest call only, since an earlier one may carry an older count.
    bool notifiedBody(const QString &body) const
    {
        return !notified().isEmpty() && notified().last().body == body;
    }
};

} // namespace

class TestDesktopAlerts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void alert_notifiedOnlyWhileAwayAndOnlyForAlerts_data();
    void alert_notifiedOnlyWhileAwayAndOnlyForAlerts();
    void burst_oneNotificationUpdatedInPlace();
    void markup_inTheDatagram_escaped();
    void defaultAction_bringsTheWindowUpWithTheNewestAlertSelected();
    void activation_withdrawsTheNotification();
    void noService_nothingShownOneLineToldMonitorGoesOn();
};

void TestDesktopAlerts::initTestCase()
{
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("no session bus: run under dbus-run-session");
}

void TestDesktopAlerts::alert_notifiedOnlyWhileAwayAndOnlyForAlerts_data()
{
    QTest::addColumn<bool>("firstAway");
    QTest::addColumn<bool>("firstAlert");
    QTest::addColumn<QStringList>("bodies");
    // A second alert comes while away in every case: what the notifications then say tells
    // whether the first line was counted.
    QTest::newRow("alert while away")
        << true << true
        << QStringList{QStringLiteral("K1ABC W9XYZ -05"),
                       QStringLiteral("2 alerts, newest: W9XYZ K1ABC R-09")};
    QTest::newRow("alert while active")
        << false << true << QStringList{QStringLiteral("W9XYZ K1ABC R-09")};
    // The plain line is not counted, so the second record's text stands alone instead of following
    // "2 alerts, newest:".
    QTest::newRow("plain line while away")
        << true << false << QStringList{QStringLiteral("W9XYZ K1ABC R-09")};
}

void TestDesktopAlerts::alert_notifiedOnlyWhileAwayAndOnlyForAlerts()
{
    QFETCH(bool, firstAway);
    QFETCH(bool, firstAlert);
    QFETCH(QStringList, bodies);
    Fixture f;
    QVERIFY(f.ready);
    if (firstAway)
        QVERIFY(f.goAway());
    QVERIFY(f.receive(QStringLiteral("K1ABC W9XYZ -05"), firstAlert));
    if (!firstAway)
        QVERIFY(f.goAway());
    QVERIFY(f.receive(QStringLiteral("W9XYZ K1ABC R-09")));
    // Once the last expected body is there, the whole sequence is compared, which also catches an
    // extra call before it.
    QTRY_VERIFY_WITH_TIMEOUT(f.notifiedBody(bodies.last()), 20000);
    QStringList seen;
    for (const NotificationRecorder::Call &call : f.notified())
        seen.append(call.body);
    QCOMPARE(seen, bodies);
    QCOMPARE(f.notified().first().summary, QStringLiteral("Mirelox alert"));
    // In the first case two calls were made, yet one notification is open: the second took the
    // place of the first.
    QCOMPARE(f.recorder->open().size(), 1);
    QVERIFY(f.reported.isEmpty());
}

void TestDesktopAlerts::burst_oneNotificationUpdatedInPlace()
{
    Fixture f;
    QVERIFY(f.ready);
    QVERIFY(f.goAway());
    // Sent back to back without waiting for the log, so several alerts may be gathered into one
    // call. Only the final body is certain, and the number of calls may be anything from 1 to 10.
    for (int i = 1; i <= 10; ++i)
        QVERIFY(loopback::send(f.port, QStringLiteral("Mirelox|1.4.2|M|ooooAoo|1345|-12|"
                                                      "000014074|~|CQ K1ABC R-%1")
                                           .arg(i)
                                           .toUtf8()));
    QTRY_VERIFY_WITH_TIMEOUT(f.notifiedBody(QStringLiteral("10 alerts, newest: CQ K1ABC R-10")),
                             20000);
    const QList<NotificationRecorder::Call> calls = f.notified();
    QVERIFY(calls.size() <= 10);
    // A replaced id of 0 asks for a new notification; the calls after it must name the id that the
    // first one was given.
    QCOMPARE(calls.first().replacesId, 0u);
    for (qsizetype i = 1; i < calls.size(); ++i) {
        QCOMPARE(calls.at(i).replacesId, calls.first().id);
        QCOMPARE(calls.at(i).id, calls.first().id);
    }
    QCOMPARE(f.recorder->open(), QList<uint>{calls.first().id});
}

void TestDesktopAlerts::markup_inTheDatagram_escaped()
{
    Fixture f;
    QVERIFY(f.ready);
    QVERIFY(f.goAway());
    // Angle brackets and the ampersand must each be escaped exactly once, while the double quotes
    // stay as sent.
    QVERIFY(f.receive(QStringLiteral("<b>CQ</b> <a href=\"http://x\">K1ABC</a> & W9XYZ")));
    QTRY_VERIFY_WITH_TIMEOUT(
        f.notifiedBody(QStringLiteral(
            "&lt;b&gt;CQ&lt;/b&gt; &lt;a href=\"http://x\"&gt;K1ABC&lt;/a&gt; &amp; W9XYZ")),
        20000);
}

void TestDesktopAlerts::defaultAction_bringsTheWindowUpWithTheNewestAlertSelected()
{
    Fixture f;
    QVERIFY(f.ready);
    QVERIFY(f.goAway());
    // Alerts and plain lines alternate, so the newest alert is not the newest line and selecting
    // the last line would fail.
    QVERIFY(f.receive(QStringLiteral("K1ABC W9XYZ -05")));
    QVERIFY(f.receive(QStringLiteral("CQ DX K1ABC"), false));
    QVERIFY(f.receive(QStringLiteral("W9XYZ K1ABC R-09")));
    QVERIFY(f.receive(QStringLiteral("CQ K7ABC DN31"), false));
    QTRY_VERIFY_WITH_TIMEOUT(f.notifiedBody(QStringLiteral("2 alerts, newest: W9XYZ K1ABC R-09")),
                             20000);
    // Nothing is selected yet, so the selection found below must come from the action.
    QVERIFY(!f.form.Memo->hasSelection());

    f.recorder->invokeAction(f.notified().last().id, QStringLiteral("default"));
    QTRY_VERIFY_WITH_TIMEOUT(f.form.isActiveWindow(), 20000);
    // One plain line follows the newest alert: in a log of 4 lines it has index 3 and the alert
    // index 2.
    const qsizetype newestAlert = f.form.Memo->lineCount() - 2;
    QTRY_COMPARE_WITH_TIMEOUT(f.form.Memo->selectedText(), f.form.Memo->lineText(newestAlert),
                              20000);
    QVERIFY(f.form.Memo->lineText(newestAlert).endsWith(QLatin1String("W9XYZ K1ABC R-09")));
    // Back at the window, the notification has done its work.
    QTRY_VERIFY_WITH_TIMEOUT(f.recorder->open().isEmpty(), 20000);
}

void TestDesktopAlerts::activation_withdrawsTheNotification()
{
    Fixture f;
    QVERIFY(f.ready);
    QVERIFY(f.goAway());
    QVERIFY(f.receive(QStringLiteral("K1ABC W9XYZ -05")));
    QTRY_COMPARE_WITH_TIMEOUT(f.recorder->open().size(), 1, 20000);
    // Taken while the notification is open, to check that coming back closes this very one.
    const uint id = f.recorder->open().first();
    QVERIFY(f.comeBack());
    QTRY_COMPARE_WITH_TIMEOUT(f.recorder->closeCalls().size(), 1, 20000);
    QCOMPARE(f.recorder->closeCalls().first().id, id);
    QVERIFY(f.recorder->open().isEmpty());
    // An alert with the window active tells nothing.
    QVERIFY(f.receive(QStringLiteral("W9XYZ K1ABC R-09")));
    // Had the alert before this been counted, or the withdrawn one kept, the next body would start
    // with a count instead of being the bare text.
    QVERIFY(f.goAway());
    QVERIFY(f.receive(QStringLiteral("K7ABC K1ABC 73")));
    QTRY_VERIFY_WITH_TIMEOUT(f.notifiedBody(QStringLiteral("K7ABC K1ABC 73")), 20000);
    // One call for the first alert and one for the third; none for the alert that came while the
    // window was active.
    QCOMPARE(f.notified().size(), 2);
}

void TestDesktopAlerts::noService_nothingShownOneLineToldMonitorGoesOn()
{
    // There is no recorder here, so only reported and the form may be looked at.
    Fixture f(false);
    QVERIFY(f.ready);
    // A notification service already on the bus would take the alerts and leave nothing to report.
    QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QStringLiteral("org.freedesktop.Notifications")));
    QVERIFY(f.goAway());
    QVERIFY(f.receive(QStringLiteral("K1ABC W9XYZ -05")));
    QTRY_COMPARE_WITH_TIMEOUT(f.reported.size(), 1, 20000);
    QVERIFY(f.reported.first().startsWith(
        QLatin1String("mirelox-monitor: no desktop notifications: ")));
    QVERIFY(f.receive(QStringLiteral("W9XYZ K1ABC R-09")));
    // The bus answers in order: once a later call is answered, so is the second alert's.
    QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QStringLiteral("org.freedesktop.Notifications")));
    // Delivers what is still queued in this process, so that a second report would be in the list
    // before it is counted.
    QCoreApplication::processEvents();
    QCOMPARE(f.reported.size(), 1);
    // The monitor goes on: lines are logged, the window comes back as it should.
    QVERIFY(f.receive(QStringLiteral("CQ K7ABC DN31"), false));
    QVERIFY(f.comeBack());
    QVERIFY(f.form.state().listening);
}

QTEST_MAIN(TestDesktopAlerts)
#include "tst_desktopalerts.moc"
