/*
 * Drives AlertNotifications against a notifier that only records, so that each test decides when a
 * call is answered and with what id. Alerts go in through alertLogged and come out as entries in
 * shows; the id handed back by answer decides what replacesId the next call must carry. The tests
 * pin the state kept between the two: one call under way at a time, a count of unseen alerts that
 * grows until the user comes back or dismisses, and a single report of failure. Results are
 * compared straight after each emit, without running an event loop.
 */
#include "notify/alertnotifications.h"
#include "recordingnotifier.h"

#include <QSignalSpy>
#include <QTest>

namespace {
struct Fixture
{
    RecordingNotifier notifier;
    // Built on a reference to notifier, so it has to be declared after it: members are constructed
    // in this order and destroyed in reverse.
    AlertNotifications notifications{notifier};

    // An alert while away, answered at once with the id the service gives.
    void alertAnswered(const QString &message, quint32 id)
    {
        // Meant for use with no call under way: alertLogged then calls show before it returns, and
        // answer completes that very call.
        notifications.alertLogged(message, true);
        notifier.answer(id);
    }
};
} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table of
// rows for the slot it is named after.
class TestAlertNotifications : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void alert_notifiedOnlyWhileAway_data();
    void alert_notifiedOnlyWhileAway();
    void burst_answeredAtOnce_updatesOneNotificationInPlace();
    void burst_whileACallIsUnderWay_foldedIntoTheNextCall();
    void activation_withdrawsTheNotificationAndStartsTheCountAgain();
    void activation_whileTheFirstCallIsUnderWay_withdrawsOnceAnswered();
    void click_onTheNotification_asksForTheWindow();
    void failure_toldOnceAndTheNextAlertTriesAgain();
    void closed_dismissedStartsTheCountAgain_expiredDoesNot();
};

void TestAlertNotifications::alert_notifiedOnlyWhileAway_data()
{
    QTest::addColumn<bool>("away");
    QTest::addColumn<int>("shows");
    QTest::newRow("away") << true << 1;
    QTest::newRow("at the window") << false << 0;
}

void TestAlertNotifications::alert_notifiedOnlyWhileAway()
{
    QFETCH(bool, away);
    QFETCH(int, shows);
    Fixture f;
    f.notifications.alertLogged(QStringLiteral("CQ K1ABC FN42"), away);
    QCOMPARE(f.notifier.shows.size(), shows);
    // The column serves as count and as condition: in the row with 0 the list is empty, and at(0)
    // on it would assert.
    if (shows) {
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(f.notifier.shows.at(0).notice, (AlertNotice{1, QStringLiteral("CQ K1ABC FN42")}));
        QCOMPARE(f.notifier.shows.at(0).replacesId, 0u);
    }
}

void TestAlertNotifications::burst_answeredAtOnce_updatesOneNotificationInPlace()
{
    Fixture f;
    for (int i = 1; i <= 10; ++i)
        f.alertAnswered(QStringLiteral("K1ABC W9XYZ R-%1").arg(i), 7);
    QCOMPARE(f.notifier.shows.size(), 10);
    QCOMPARE(f.notifier.shows.at(0).replacesId, 0u);
    // The first call had no id to give, so the check starts at entry 1. Entry i reports i + 1
    // alerts, so entry 9 reports 10; the cast is there because QCOMPARE wants both sides of one
    // type.
    for (qsizetype i = 1; i < 10; ++i) {
        QCOMPARE(f.notifier.shows.at(i).replacesId, 7u);
        QCOMPARE(f.notifier.shows.at(i).notice.alerts, int(i + 1));
    }
    QCOMPARE(f.notifier.shows.last().notice, (AlertNotice{10, QStringLiteral("K1ABC W9XYZ R-10")}));
    // An update goes out as another show call with the old id, not as a withdrawal followed by a
    // new notification.
    QVERIFY(f.notifier.withdrawn.isEmpty());
}

void TestAlertNotifications::burst_whileACallIsUnderWay_foldedIntoTheNextCall()
{
    Fixture f;
    for (int i = 1; i <= 10; ++i)
        f.notifications.alertLogged(QStringLiteral("R-%1").arg(i), true);
    // One call under way; the nine alerts behind it wait for its answer and its id.
    QCOMPARE(f.notifier.shows.size(), 1);
    // The answer frees the way for what has gathered: nine waiting alerts become one call, with
    // the count 1 + 9 = 10 and the newest text.
    f.notifier.answer(3);
    QCOMPARE(f.notifier.shows.size(), 2);
    QCOMPARE(f.notifier.shows.at(1).replacesId, 3u);
    QCOMPARE(f.notifier.shows.at(1).notice, (AlertNotice{10, QStringLiteral("R-10")}));
    // Nothing is waiting now, so this answer must not set off a third call.
    f.notifier.answer(3);
    QCOMPARE(f.notifier.shows.size(), 2);
}

void TestAlertNotifications::activation_withdrawsTheNotificationAndStartsTheCountAgain()
{
    Fixture f;
    f.alertAnswered(QStringLiteral("R-1"), 5);
    f.alertAnswered(QStringLiteral("R-2"), 5);
    f.notifications.windowActivated();
    QCOMPARE(f.notifier.withdrawn, QList<quint32>{5});
    QCOMPARE(f.notifications.unseen(), 0);
    // A second activation has nothing left to withdraw.
    f.notifications.windowActivated();
    QCOMPARE(f.notifier.withdrawn, QList<quint32>{5});
    // Away again: a new notification, counting from one.
    f.notifications.alertLogged(QStringLiteral("R-3"), true);
    // Id 5 has to be forgotten together with the count, or this call would try to replace a
    // notification already withdrawn.
    QCOMPARE(f.notifier.shows.last().replacesId, 0u);
    QCOMPARE(f.notifier.shows.last().notice, (AlertNotice{1, QStringLiteral("R-3")}));
}

void TestAlertNotifications::activation_whileTheFirstCallIsUnderWay_withdrawsOnceAnswered()
{
    Fixture f;
    f.notifications.alertLogged(QStringLiteral("R-1"), true);
    f.notifications.alertLogged(QStringLiteral("R-2"), true);
    f.notifications.windowActivated();
    QVERIFY(f.notifier.withdrawn.isEmpty()); // no id yet
    // The withdrawal asked for by the activation has been held back until this answer supplies the
    // id to withdraw.
    f.notifier.answer(9);
    QCOMPARE(f.notifier.withdrawn, QList<quint32>{9});
    QCOMPARE(f.notifier.shows.size(), 1); // the update due before the activation is dropped
}

void TestAlertNotifications::click_onTheNotification_asksForTheWindow()
{
    Fixture f;
    QSignalSpy asked(&f.notifications, &AlertNotifications::showWindowRequested);
    f.alertAnswered(QStringLiteral("R-1"), 4);
    f.notifier.click(12); // another program's notification
    QCOMPARE(asked.size(), 0);
    f.notifier.click(4);
    QCOMPARE(asked.size(), 1);
}

void TestAlertNotifications::failure_toldOnceAndTheNextAlertTriesAgain()
{
    Fixture f;
    QSignalSpy told(&f.notifications, &AlertNotifications::unavailable);
    f.notifications.alertLogged(QStringLiteral("R-1"), true);
    f.notifier.fail(QStringLiteral("The name is not activatable"));
    // Gets a call of its own only because the failure ended the first one; otherwise it would wait
    // for an answer as in a burst.
    f.notifications.alertLogged(QStringLiteral("R-2"), true);
    f.notifier.fail(QStringLiteral("The name is not activatable"));
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.at(0).at(0).toString(), QStringLiteral("The name is not activatable"));
    // The service came meanwhile: it is told of every alert since the user left.
    f.notifications.alertLogged(QStringLiteral("R-3"), true);
    // Neither failure resets the count or leaves an id behind, hence three calls, the last with 3
    // alerts and replacesId 0.
    QCOMPARE(f.notifier.shows.size(), 3);
    QCOMPARE(f.notifier.shows.last().notice, (AlertNotice{3, QStringLiteral("R-3")}));
    QCOMPARE(f.notifier.shows.last().replacesId, 0u);
}

void TestAlertNotifications::closed_dismissedStartsTheCountAgain_expiredDoesNot()
{
    Fixture f;
    f.alertAnswered(QStringLiteral("R-1"), 2);
    // Expiry forgets the id but keeps the count, since the user has not seen the alert: the next
    // call replaces nothing, yet reports 2.
    f.notifier.closeBy(2, false); // expired
    f.alertAnswered(QStringLiteral("R-2"), 3);
    QCOMPARE(f.notifier.shows.last().replacesId, 0u);
    QCOMPARE(f.notifier.shows.last().notice.alerts, 2);
    // Dismissal clears both id and count, so R-3 counts as 1 again.
    f.notifier.closeBy(3, true); // dismissed by the user
    f.notifications.alertLogged(QStringLiteral("R-3"), true);
    QCOMPARE(f.notifier.shows.last().replacesId, 0u);
    QCOMPARE(f.notifier.shows.last().notice.alerts, 1);
    // Both notifications were closed from outside, which leaves nothing to withdraw.
    QVERIFY(f.notifier.withdrawn.isEmpty());
}

QTEST_GUILESS_MAIN(TestAlertNotifications)
#include "tst_alertnotifications.moc"
