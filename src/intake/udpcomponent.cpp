#include "intake/udpcomponent.h"

#include <QElapsedTimer>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
const char *const SocketStep = "Socket error";
const char *const BlockingStep = "Error on SetBlocking";
const char *const BindStep = "Error on bind";
const char *const GetStep = "Get error";
const QLatin1String EmptyDatagramText("Receive Error [0 on recvfrom with UDP]");
} // namespace

QString SocketErrorText(const char *what, int errorNumber)
{
    return QLatin1String(what) + QStringLiteral(" [") + QString::number(errorNumber) +
           QStringLiteral("]: ") + QString::fromLocal8Bit(std::strerror(errorNumber));
}

UdpComponent::UdpComponent(QObject *parent) : QObject(parent)
{
    m_rest.setSingleShot(true);
    m_rest.setInterval(0);
    // By then the notifier may have handed out the rest already.
    connect(&m_rest, &QTimer::timeout, this, [this] {
        if (m_next < m_taken)
            handOut();
    });
}

UdpComponent::~UdpComponent()
{
    disconnectSocket(true);
}

bool UdpComponent::listen(quint16 port, const QString &address)
{
    disconnectSocket(true);

    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return failListen(SocketStep, errno, socket);

    const int flags = ::fcntl(socket, F_GETFL);
    if (flags < 0 || ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) < 0)
        return failListen(BlockingStep, errno, socket);

    // Best effort: a smaller buffer than asked for still works, it only drops sooner.
    const int bufferBytes = KernelReceiveBufferBytes;
    ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);

    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.toLatin1().constData(), &local.sin_addr) != 1)
        return failListen(BindStep, EINVAL, socket);
    // No SO_REUSEADDR: a second monitor on the same port has to fail here rather than share it.
    if (::bind(socket, reinterpret_cast<const sockaddr *>(&local), sizeof local) < 0)
        return failListen(BindStep, errno, socket);

    m_socket = socket;
    ++m_generation;
    constexpr qsizetype BatchBytes = qsizetype(BatchSize) * BatchSlotSize;
    if (m_buffer.size() != BatchBytes) {
        m_buffer.resize(BatchBytes);
        for (int i = 0; i < BatchSize; ++i) {
            m_slots[i] = {m_buffer.data() + qsizetype(i) * BatchSlotSize, BatchSlotSize};
            m_headers[i].msg_hdr.msg_iov = &m_slots[i];
            m_headers[i].msg_hdr.msg_iovlen = 1;
        }
    }
    dropBatch();
    m_notifier = new QSocketNotifier(qintptr(socket), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UdpComponent::onReadable);
    return true;
}

bool UdpComponent::failListen(const char *step, int errorNumber, int socket)
{
    if (socket >= 0)
        ::close(socket);
    Q_EMIT error(SocketErrorText(step, errorNumber), this);
    return false;
}

void UdpComponent::disconnectSocket(bool)
{
    if (m_socket < 0)
        return;
    // The notifier may be the very sender whose signal is being handled, so it is only disabled
    // and cut off here and deleted later; closing comes after, as the notifier must not watch a
    // closed descriptor.
    m_notifier->setEnabled(false);
    m_notifier->disconnect(this);
    m_notifier->deleteLater();
    m_notifier = nullptr;
    ::close(m_socket);
    m_socket = -1;
    ++m_generation;
    dropBatch();
    m_rest.stop();
}

quint16 UdpComponent::localPort() const
{
    if (m_socket < 0)
        return 0;
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(m_socket, reinterpret_cast<sockaddr *>(&local), &length) < 0)
        return 0;
    return ntohs(local.sin_port);
}

void UdpComponent::onReadable()
{
    if (sender() == m_notifier)
        handOut();
}

void UdpComponent::handOut()
{
    if (m_socket < 0)
        return;
    // Datagrams already waiting are handed out one event each without going back to the event
    // loop in between, so a burst costs one repaint of the window instead of one per datagram.
    const quint64 generation = m_generation;
    QElapsedTimer budget;
    budget.start();
    do {
        m_readDuringEvent = false;
        Q_EMIT received(this);
        if (m_generation != generation)
            return; // the handler closed or reopened the socket
        // A handler that did not read would leave the datagram waiting and the notifier firing
        // without end; each event stands for one datagram, so it is taken here instead.
        if (!m_readDuringEvent)
            readDatagram();
    } while (budget.elapsed() < BatchBudgetMs && moreWaiting());
    if (m_next < m_taken)
        m_rest.start();
}

// A batch that came short of full emptied the socket; a datagram that arrived since wakes the
// notifier again, so the socket is looked at only after a full one.
bool UdpComponent::moreWaiting() const
{
    return m_next < m_taken || (m_taken == BatchSize && datagramWaiting());
}

bool UdpComponent::datagramWaiting() const
{
    pollfd waiting{m_socket, POLLIN, 0};
    return ::poll(&waiting, 1, 0) > 0 && (waiting.revents & POLLIN);
}

bool UdpComponent::takeBatch()
{
    dropBatch();
    const int count = ::recvmmsg(m_socket, m_headers.data(), BatchSize, MSG_DONTWAIT, nullptr);
    if (count > 0) {
        m_taken = count;
        return true;
    }
    const int errorNumber = errno;
    if (errorNumber != EAGAIN && errorNumber != EWOULDBLOCK && errorNumber != EINTR)
        Q_EMIT error(SocketErrorText(GetStep, errorNumber), this);
    return false;
}

QByteArray UdpComponent::readDatagram()
{
    if (m_socket < 0)
        return {};
    m_readDuringEvent = true;
    if (m_next == m_taken && !takeBatch())
        return {};
    const int slot = m_next++;
    const qsizetype count = qsizetype(m_headers[slot].msg_len);
    if (count > 0)
        return QByteArray(m_buffer.constData() + qsizetype(slot) * BatchSlotSize, count);
    // The socket stays open: anyone on the network can send an empty datagram, and that must not
    // end the listening.
    Q_EMIT error(EmptyDatagramText, this);
    return {};
}
