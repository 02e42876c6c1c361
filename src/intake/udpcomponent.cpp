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

UdpComponent::UdpComponent(QObject *parent) : QObject(parent) {}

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
    if (m_buffer.size() != ReadBufferSize)
        m_buffer.resize(ReadBufferSize);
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
    if (m_socket < 0 || sender() != m_notifier)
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
    } while (budget.elapsed() < BatchBudgetMs && datagramWaiting());
}

bool UdpComponent::datagramWaiting() const
{
    pollfd waiting{m_socket, POLLIN, 0};
    return ::poll(&waiting, 1, 0) > 0 && (waiting.revents & POLLIN);
}

QByteArray UdpComponent::readDatagram()
{
    if (m_socket < 0)
        return {};
    m_readDuringEvent = true;
    const ssize_t count =
        ::recvfrom(m_socket, m_buffer.data(), ReadBufferSize, 0, nullptr, nullptr);
    if (count > 0)
        return QByteArray(m_buffer.constData(), count);
    if (count == 0) {
        // The socket stays open: anyone on the network can send an empty datagram, and that
        // must not end the listening.
        Q_EMIT error(EmptyDatagramText, this);
        return {};
    }
    const int errorNumber = errno;
    if (errorNumber != EAGAIN && errorNumber != EWOULDBLOCK && errorNumber != EINTR)
        Q_EMIT error(SocketErrorText(GetStep, errorNumber), this);
    return {};
}
