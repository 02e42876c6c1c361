/*
 * Exercises DBusNotifier over a real session bus, with a NotificationRecorder acting as the
 * notification service on a second connection in the same process. A show call travels over the
 * bus to the recorder, and ids and signals come back the same way, so every test that expects a
 * signal has to wait for it in the event loop. The tests compare what the recorder received with
 * what the notifier emitted. The bus must have no other notification service, since one would take
 * the recorder's place or answer where no service is expected.
 */
#include "notificationrecorder.h"
#include "notify/dbusnotifier.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {
const DBusNotifier::Sender Sender{QStringLiteral("Mirelox Monitor"),
                                  QStringLiteral("org.mirelox.Monitor"),
                                  QStringLiteral("org.mirelox.Monitor")};

// The service on a connection of its own, as another program on the test's private bus.
struct Fixture
{
    // With service false the recorder stays null, so a test that asks for this must not touch it.
    explicit Fixture(bool service = true, bool bodyMarkup = true)
    {
        if (service)
            recorder = std::make_unique<NotificationRecorder>(
                QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                              QStringLiteral("recorder")),
                bodyMarkup);
    }

    // Declared first so that the service is there before the notifier is constructed, and goes
    // away after it.
    std::unique_ptr<NotificationRecorder> recorder;
    DBusNotifier notifier{QDBusConnection::sessionBus(), Sender};
    // The spies take the notifier's address and connect to it, so they must come after it.
    QSignalSpy shown{&notifier, &Notifier::shown};
    QSignalSpy failed{&notifier, &Notifier::failed};

    // Shows the notice and waits for the service's id.
    quint32 show(const AlertNotice &notice, quint32 replacesId = 0)
    {
        // Earlier ids stay in the spy, so only growth beyond this size counts as an answer to this
        // call.
        const qsizetype before = shown.size();
        notifier.show(notice, replacesId);
        // A failure ends the wait early instead of using up the 20 seconds. Since failed is not
        // counted from a starting size, the helper suits only a fixture that has had no failure
        // yet. It returns 0 for failure and timeout alike, so callers check for a nonzero id.
        if (!QTest::qWaitFor([&] { return shown.size() > before || !failed.isEmpty(); }, 20000) ||
            shown.size() == before)
            return 0;
        return shown.last().at(0).toUInt();
    }
};
} // namespace

class TestDBusNotifier : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void notify_bodyAsTheServiceReadsIt_data();
    void notify_bodyAsTheServiceReadsIt();
    void notify_again_replacesTheSameNotification();
    void noService_failsWithoutShowing();
    void defaultAction_andClose_reachTheNotifier();
};

void TestDBusNotifier::initTestCase()
{
    // A skip in initTestCase skips all tests of the class, not just this slot.
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("no session bus: run under dbus-run-session");
}

void TestDBusNotifier::notify_bodyAsTheServiceReadsIt_data()
{
    QTest::addColumn<bool>("bodyMarkup");
    QTest::addColumn<QString>("body");
    // Both rows send the same message; only what the service says about markup differs, and with
    // it whether the body arrives escaped.
    QTest::newRow("markup server")
        << true << QStringLiteral("&lt;b&gt;CQ&lt;/b&gt; K1ABC &amp; W9XYZ");
    QTest::newRow("plain server") << false << QStringLiteral("<b>CQ</b> K1ABC & W9XYZ");
}

void TestDBusNotifier::notify_bodyAsTheServiceReadsIt()
{
    QFETCH(bool, bodyMarkup);
    QFETCH(QString, body);
    Fixture f(true, bodyMarkup);
    QVERIFY(f.recorder->registered());
    QVERIFY(f.show({1, QStringLiteral("<b>CQ</b> K1ABC & W9XYZ")}) != 0);
    QCOMPARE(f.recorder->notifyCalls().size(), 1);
    const NotificationRecorder::Call call = f.recorder->notifyCalls().at(0);
    QCOMPARE(call.appName, QStringLiteral("Mirelox Monitor"));
    QCOMPARE(call.replacesId, 0u);
    QCOMPARE(call.icon, QStringLiteral("org.mirelox.Monitor"));
    QCOMPARE(call.summary, QStringLiteral("Mirelox alert"));
    QCOMPARE(call.body, body);
    // The list alternates action keys and labels, so two entries make one action. The label's
    // wording is left unchecked.
    QVERIFY(call.actions.size() == 2 && call.actions.at(0) == QLatin1String("default"));
    QCOMPARE(call.hints.value(QStringLiteral("desktop-entry")).toString(),
             QStringLiteral("org.mirelox.Monitor"));
    QCOMPARE(call.hints.value(QStringLiteral("category")).toString(),
             QStringLiteral("im.received"));
    // In the notification protocol -1 leaves the expiry time to the service.
    QCOMPARE(call.timeout, -1);
    QVERIFY(f.failed.isEmpty());
}

void TestDBusNotifier::notify_again_replacesTheSameNotification()
{
    Fixture f;
    const quint32 id = f.show({1, QStringLiteral("R-1")});
    QVERIFY(id != 0);
    QCOMPARE(f.show({2, QStringLiteral("R-2")}, id), id);
    const QList<NotificationRecorder::Call> calls = f.recorder->notifyCalls();
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls.at(1).replacesId, id);
    QCOMPARE(calls.at(1).body, QStringLiteral("2 alerts, newest: R-2"));
    // One open id after two calls shows that the second replaced the first rather than adding to
    // it.
    QCOMPARE(f.recorder->open(), QList<uint>{id});
}

void TestDBusNotifier::noService_failsWithoutShowing()
{
    Fixture f(false);
    f.notifier.show({1, QStringLiteral("R-1")}, 0);
    QTRY_COMPARE_WITH_TIMEOUT(f.failed.size(), 1, 20000);
    QVERIFY(!f.failed.at(0).at(0).toString().isEmpty());
    QVERIFY(f.shown.isEmpty());
    // And again, answered each time.
    f.notifier.show({2, QStringLiteral("R-2")}, 0);
    // The spy counts on from the first failure, so 2 means that the second call was tried and
    // answered too.
    QTRY_COMPARE_WITH_TIMEOUT(f.failed.size(), 2, 20000);
}

void TestDBusNotifier::defaultAction_andClose_reachTheNotifier()
{
    Fixture f;
    QSignalSpy clicked(&f.notifier, &Notifier::defaultActionInvoked);
    QSignalSpy closed(&f.notifier, &Notifier::closed);
    const quint32 id = f.show({1, QStringLiteral("R-1")});
    QVERIFY(id != 0);

    // Two actions are invoked on the same id but one click is expected: a key other than "default"
    // must not be passed on.
    f.recorder->invokeAction(id, QStringLiteral("other"));
    f.recorder->invokeAction(id, QStringLiteral("default"));
    QTRY_COMPARE_WITH_TIMEOUT(clicked.size(), 1, 20000);
    QCOMPARE(clicked.at(0).at(0).toUInt(), id);

    // Reason 2 is the protocol's value for a dismissal by the user, which the notifier has to turn
    // into true.
    f.recorder->close(id, 2);
    QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 20000);
    QCOMPARE(closed.at(0).at(0).toUInt(), id);
    QCOMPARE(closed.at(0).at(1).toBool(), true);

    // Withdrawn by the program: the service is asked to close it, and says it was not the user.
    const quint32 second = f.show({1, QStringLiteral("R-2")});
    f.notifier.withdraw(second);
    QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 2, 20000);
    QCOMPARE(closed.at(1).at(0).toUInt(), second);
    QCOMPARE(closed.at(1).at(1).toBool(), false);
    // The first notification was closed from the recorder's side, so only withdraw shows up as a
    // close request.
    QCOMPARE(f.recorder->closeCalls().size(), 1);
    QCOMPARE(f.recorder->closeCalls().at(0).id, second);
}

QTEST_GUILESS_MAIN(TestDBusNotifier)
#include "tst_dbusnotifier.moc"
