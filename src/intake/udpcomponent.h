#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <sys/socket.h>

#include <array>

class QSocketNotifier;

// The listening UDP socket of the monitor: one IPv4 datagram socket bound to an address and a
// port, watched by the event loop of the thread that owns the component. Every datagram that
// arrives raises `received` once; the handler takes it with readDatagram(). Failures are reported
// through `error` with the system's error number and text.
class UdpComponent : public QObject
{
    Q_OBJECT

public:
    // Larger than any UDP datagram, so no datagram is ever cut.
    static constexpr int ReadBufferSize = 262'144;
    // Datagrams taken off the socket with one call: a burst costs the system a call per batch
    // instead of one per datagram. Each has room for the largest datagram IPv4 carries.
    static constexpr int BatchSize = 32;
    static constexpr int BatchSlotSize = 65'536;
    // How long one wake-up of the event loop may go on handing out datagrams that are already
    // waiting before the window gets its turn to paint and take input again.
    static constexpr int BatchBudgetMs = 10;
    // Asked of the kernel so that a burst of decodes waits there while the window is busy
    // painting; the kernel may grant less.
    static constexpr int KernelReceiveBufferBytes = 4 * 1024 * 1024;

    explicit UdpComponent(QObject *parent = nullptr);
    ~UdpComponent() override;

    // Opens a socket bound to address:port, closing any socket still open first. On failure the
    // socket is closed and `error` has been raised by the time this returns false.
    bool listen(quint16 port, const QString &address);
    // Closes the socket at once whatever `forced` says; no event for it follows, not even for a
    // readiness already signalled. Does nothing when no socket is open.
    void disconnectSocket(bool forced);
    bool isListening() const { return m_socket >= 0; }
    // The port the open socket is bound to; 0 when none is open.
    quint16 localPort() const;

    // Reads the next waiting datagram whole and unchanged. Empty when none is waiting, when the
    // socket is closed, or when the read failed (reported through `error`).
    QByteArray readDatagram();

Q_SIGNALS:
    void received(UdpComponent *socket);
    void error(const QString &message, UdpComponent *socket);

private:
    void onReadable();
    void handOut();
    bool failListen(const char *step, int errorNumber, int socket);
    bool moreWaiting() const;
    bool datagramWaiting() const;
    // Takes the datagrams waiting, up to a batch; false when none was taken.
    bool takeBatch();
    void dropBatch() { m_next = m_taken = 0; }

    int m_socket = -1;
    quint64 m_generation = 0; // changes with every listen and disconnect
    QSocketNotifier *m_notifier = nullptr;
    QByteArray m_buffer; // the batch's slots, one after the other
    std::array<mmsghdr, BatchSize> m_headers{};
    std::array<iovec, BatchSize> m_slots{};
    int m_taken = 0; // datagrams in the batch
    int m_next = 0;  // the first of them not yet handed out
    // Hands out the rest of a batch that a wake-up's budget left: the socket may be empty, and
    // its notifier silent, while they wait.
    QTimer m_rest;
    bool m_readDuringEvent = false;
};

// "<what> [<errno>]: <system message>", the form in which the component reports socket failures.
QString SocketErrorText(const char *what, int errorNumber);
