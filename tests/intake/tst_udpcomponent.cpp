/*
 * Exercises UdpComponent on its own, without a form: datagrams sent over loopback must each raise
 * one received signal, in order and unaltered, and failures must arrive through the error signal.
 * Handlers fetch the data with readDatagram() from inside the signal, and some close the socket or
 * stall there to test the component's batching. Nothing is delivered until the event loop runs, so
 * datagrams sent in a row are all waiting when the first is taken.
 */
#include "intake/udpcomponent.h"
#include "loopback.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <cerrno>
#include <cstring>

namespace {
// 31 is odd, so i * 31 % 256 runs through all 256 values before repeating: 0, 31, 62 up to 248 at
// index 8, then 23. Sizes below 256 therefore hold only some of them. The loop writes every byte,
// which the uninitialized buffer requires.
QByteArray everyByteValue(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(i * 31 % 256);
    return bytes;
}

// Runs the event loop until `other` has had its datagram, so the loop has certainly polled and
// dispatched whatever was waiting before.
void drainEventLoop(quint16 port)
{
    // Callers pass a port of its own for this second socket, so its traffic does not touch the
    // component under test. A failed check in here returns to the caller, which then goes on.
    UdpComponent other;
    QVERIFY(other.listen(port, QStringLiteral("127.0.0.1")));
    QSignalSpy arrived(&other, &UdpComponent::received);
    QObject::connect(&other, &UdpComponent::received, &other,
                     [](UdpComponent *socket) { socket->readDatagram(); });
    QVERIFY(loopback::send(port, "sentinel"));
    QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), 1, 5000);
    // processEvents() does not deliver deferred deletions outside a running event loop, so they
    // are sent explicitly first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}
} // namespace

class TestUdpComponent : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void receive_eachDatagramWholeAndUnchangedInItsOwnEvent();
    void listen_failure_closesReportsThenReturnsFalse_data();
    void listen_failure_closesReportsThenReturnsFalse();
    void listen_whileOpen_closesTheOldSocketFirst();
    void disconnect_endsEventsEvenForDatagramsAlreadyWaiting();
    void emptyDatagram_isReportedAndListeningGoesOn();
    void handlerThatDoesNotRead_stillTakesOneDatagramPerEvent();
    void burst_manyBatches_everyDatagramInOrder();
    void batchLeftByTheBudget_isHandedOutWithoutNewDatagrams();
};

void TestUdpComponent::receive_eachDatagramWholeAndUnchangedInItsOwnEvent()
{
    const quint16 port = loopback::freePort();
    UdpComponent udp;
    QVERIFY(udp.listen(port, QStringLiteral("0.0.0.0")));
    QCOMPARE(udp.localPort(), port);

    QList<QByteArray> got;
    connect(&udp, &UdpComponent::received, this,
            [&got](UdpComponent *socket) { got << socket->readDatagram(); });
    // The largest datagram IPv4 carries, one byte, and bytes that are neither text nor UTF-8.
    const QList<QByteArray> sent = {everyByteValue(65'507), QByteArray("x"),
                                    QByteArray("\0\xff\xfe|\r\n", 6), everyByteValue(1'000)};
    for (const QByteArray &datagram : sent)
        QVERIFY(loopback::send(port, datagram));
    // Comparing the complete lists after the count also catches merged, split or reordered
    // datagrams.
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), sent.size(), 5000);
    QCOMPARE(got, sent);
}

void TestUdpComponent::listen_failure_closesReportsThenReturnsFalse_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("portTaken");
    QTest::addColumn<int>("errorNumber");

    QTest::newRow("port in use") << QStringLiteral("0.0.0.0") << true << EADDRINUSE;
    // The address belongs to a range reserved for documentation, so no local interface should have
    // it and bind refuses it.
    QTest::newRow("address not on this machine")
        << QStringLiteral("192.0.2.1") << false << EADDRNOTAVAIL;
    // Only numeric addresses are accepted; a host name is not looked up but reported as EINVAL.
    QTest::newRow("not an address") << QStringLiteral("localhost") << false << EINVAL;
}

void TestUdpComponent::listen_failure_closesReportsThenReturnsFalse()
{
    QFETCH(QString, address);
    QFETCH(bool, portTaken);
    QFETCH(int, errorNumber);

    const quint16 port = loopback::freePort();
    UdpComponent first;
    if (portTaken)
        QVERIFY(first.listen(port, QStringLiteral("0.0.0.0")));

    UdpComponent udp;
    // Turns true only after listen() has returned, so the handler can tell a report made during
    // the call from one delivered later through the event loop.
    bool returned = false;
    QStringList reports;
    connect(&udp, &UdpComponent::error, this, [&](const QString &message, UdpComponent *socket) {
        QCOMPARE(socket, &udp);
        QVERIFY2(!returned, "the error must be reported before listen returns");
        reports << message;
    });
    const bool listening = udp.listen(port, address);
    returned = true;

    QVERIFY(!listening);
    QVERIFY(!udp.isListening());
    // Comparing with a one-element list also fails on a second report for the same error.
    QCOMPARE(reports, QStringList(QStringLiteral("Error on bind [") + QString::number(errorNumber) +
                                  QStringLiteral("]: ") +
                                  QString::fromLocal8Bit(std::strerror(errorNumber))));
    // Fixes the number itself to Linux's 98, which the comparison above takes from the platform's
    // errno constant.
    if (portTaken)
        QVERIFY(reports.first().startsWith(QLatin1String("Error on bind [98]: ")));
    // In the "port in use" row this socket still holds the port and has to let go before the
    // check; otherwise the port would be busy whatever the failed listen did.
    first.disconnectSocket(false);
    QVERIFY2(loopback::portIsFree(port), "a failed listen must not keep a socket open");
}

void TestUdpComponent::listen_whileOpen_closesTheOldSocketFirst()
{
    const quint16 oldPort = loopback::freePort();
    const quint16 newPort = loopback::freePort();
    UdpComponent udp;
    QVERIFY(udp.listen(oldPort, QStringLiteral("0.0.0.0")));
    QVERIFY(!loopback::portIsFree(oldPort));
    QVERIFY(udp.listen(newPort, QStringLiteral("0.0.0.0")));
    // Checked right after the second listen, without running the event loop, so the old socket
    // must be closed within that call.
    QVERIFY(loopback::portIsFree(oldPort));

    QSignalSpy arrived(&udp, &UdpComponent::received);
    QVERIFY(loopback::send(newPort, "to the new port"));
    QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), 1, 5000);
}

void TestUdpComponent::disconnect_endsEventsEvenForDatagramsAlreadyWaiting()
{
    const quint16 port = loopback::freePort();
    UdpComponent udp;
    QVERIFY(udp.listen(port, QStringLiteral("0.0.0.0")));
    int events = 0;
    // A marker that no read returns: if the second read never took place, the isEmpty() check
    // below would fail.
    QByteArray afterDisconnect = "unset";
    // Closes the socket from inside its own signal. Reading afterwards must give an empty array,
    // not the next waiting datagram.
    connect(&udp, &UdpComponent::received, this, [&](UdpComponent *socket) {
        ++events;
        socket->readDatagram();
        socket->disconnectSocket(false);
        afterDisconnect = socket->readDatagram();
    });
    QSignalSpy errors(&udp, &UdpComponent::error);
    // All three are sent before the event loop runs, so two are still pending when the handler
    // closes the socket.
    for (const char *datagram : {"one", "two", "three"})
        QVERIFY(loopback::send(port, datagram));
    QTRY_COMPARE_WITH_TIMEOUT(events, 1, 5000);

    // Gives a wrongly queued second event the chance to arrive before the count is checked again.
    drainEventLoop(loopback::freePort());
    QCOMPARE(events, 1);
    QVERIFY(afterDisconnect.isEmpty());
    QCOMPARE(errors.count(), 0);
    QVERIFY(!udp.isListening());
    QVERIFY(loopback::portIsFree(port));
    udp.disconnectSocket(false); // nothing open: nothing happens
    QCOMPARE(errors.count(), 0);
}

void TestUdpComponent::emptyDatagram_isReportedAndListeningGoesOn()
{
    const quint16 port = loopback::freePort();
    UdpComponent udp;
    QVERIFY(udp.listen(port, QStringLiteral("0.0.0.0")));
    QList<QByteArray> got;
    QStringList reports;
    // The signal comes for the empty datagram as well, so the handler runs twice while the error
    // is reported once.
    connect(&udp, &UdpComponent::received, this,
            [&got](UdpComponent *socket) { got << socket->readDatagram(); });
    connect(&udp, &UdpComponent::error, this,
            [&reports](const QString &message) { reports << message; });

    // The length of 0 is given explicitly, so a datagram without payload is sent.
    QVERIFY(loopback::send(port, QByteArrayView("", 0)));
    QVERIFY(loopback::send(port, "after"));
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 2, 5000);
    QCOMPARE(got, QList<QByteArray>({QByteArray(), QByteArray("after")}));
    QCOMPARE(reports, QStringList(QStringLiteral("Receive Error [0 on recvfrom with UDP]")));
    QVERIFY(udp.isListening());
}

void TestUdpComponent::handlerThatDoesNotRead_stillTakesOneDatagramPerEvent()
{
    const quint16 port = loopback::freePort();
    UdpComponent udp;
    QVERIFY(udp.listen(port, QStringLiteral("0.0.0.0")));
    // The spy only counts and nobody calls readDatagram(). Each event must still use up its
    // datagram, or the first would be signalled again and the count would pass 2.
    QSignalSpy arrived(&udp, &UdpComponent::received);
    QVERIFY(loopback::send(port, "first"));
    QVERIFY(loopback::send(port, "second"));
    QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), 2, 5000);

    drainEventLoop(loopback::freePort());
    QCOMPARE(arrived.count(), 2);
}

void TestUdpComponent::burst_manyBatches_everyDatagramInOrder()
{
    const quint16 port = loopback::freePort();
    UdpComponent udp;
    QVERIFY(udp.listen(port, QStringLiteral("127.0.0.1")));
    // On a shared machine another program may send to a port it used before this test took it:
    // only this test's own datagrams count.
    const QByteArray mark = "burst-" + QByteArray::number(QCoreApplication::applicationPid()) + '-';
    QList<QByteArray> got;
    connect(&udp, &UdpComponent::received, this, [&got, &mark](UdpComponent *socket) {
        const QByteArray datagram = socket->readDatagram();
        if (datagram.startsWith(mark))
            got << datagram;
    });
    // Several batches' worth, all waiting before the first is taken; few enough for the
    // smallest receive buffer a system grants.
    QList<QByteArray> sent;
    // Stopping 3 short of seven batches leaves the last one partly filled: with a BatchSize of 32
    // it would be 221 datagrams, six full batches and one of 29. The trailing x's give neighbours
    // different lengths, so a length carried over from another slot would show.
    for (int i = 0; i < 7 * UdpComponent::BatchSize - 3; ++i)
        sent << mark + QByteArray::number(i) + QByteArray(i % 50, 'x');
    for (const QByteArray &datagram : sent)
        QVERIFY(loopback::send(port, datagram));
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), sent.size(), 10000);
    QCOMPARE(got, sent);
}

void TestUdpComponent::batchLeftByTheBudget_isHandedOutWithoutNewDatagrams()
{
    const quint16 port = loopback::freePort();
    UdpComponent udp;
    QVERIFY(udp.listen(port, QStringLiteral("127.0.0.1")));
    QList<QByteArray> got;
    connect(&udp, &UdpComponent::received, this, [&got](UdpComponent *socket) {
        got << socket->readDatagram();
        // The first handler uses up the wake-up's budget, with the rest of the batch already
        // off the socket and nothing more coming to wake the notifier.
        if (got.size() == 1) {
            // Spins without returning to the event loop, and the <= makes it end strictly past the
            // budget.
            QElapsedTimer busy;
            busy.start();
            while (busy.elapsed() <= UdpComponent::BatchBudgetMs) {
            }
        }
    });
    const QList<QByteArray> sent = {"one", "two", "three", "four", "five"};
    for (const QByteArray &datagram : sent)
        QVERIFY(loopback::send(port, datagram));
    // If the component waited for the socket to become readable again, the four remaining
    // datagrams would never be handed out and this wait would time out at one.
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), sent.size(), 5000);
    QCOMPARE(got, sent);
}

QTEST_GUILESS_MAIN(TestUdpComponent)
#include "tst_udpcomponent.moc"
