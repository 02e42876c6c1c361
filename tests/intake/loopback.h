#pragma once

#include "intake/porttext.h"

#include <QByteArrayView>
#include <QCoreApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Real sockets on 127.0.0.1 for the intake tests.
namespace loopback {

inline bool portIsFree(quint16 port)
{
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool free = ::bind(probe, reinterpret_cast<const sockaddr *>(&local), sizeof local) == 0;
    ::close(probe);
    return free;
}

// A port the monitor accepts that nothing on the machine holds right now. Each test process
// starts its search elsewhere, so tests running side by side rarely probe the same ports.
inline quint16 freePort()
{
    static int next = int(QCoreApplication::applicationPid() * 7919 % 8000);
    constexpr int span = MaxUdpPort - 10000;
    for (int tries = 0; tries < span; ++tries) {
        const auto port = static_cast<quint16>(10000 + next++ % span);
        if (portIsFree(port))
            return port;
    }
    return 0;
}

inline bool send(quint16 port, QByteArrayView bytes)
{
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const ssize_t sent = ::sendto(socket, bytes.data(), size_t(bytes.size()), 0,
                                  reinterpret_cast<const sockaddr *>(&target), sizeof target);
    ::close(socket);
    return sent == bytes.size();
}

} // namespace loopback
