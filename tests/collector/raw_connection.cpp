/*
 * Opens a plain TCP socket to the collector on the loopback address, bound first to a chosen local
 * address so tests can connect as another loopback host. A failed bind or connect resets the
 * descriptor, which connected() then reports. Send, ReadUntilClosed and ClosedWithin work on raw
 * bytes, so tests can send partial or broken requests and watch how the server answers or closes.
 */
#include "raw_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstdint>

namespace nvse::test {

RawConnection::RawConnection(int port, const char* from)
    : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // The local port stays 0, so the kernel picks it; only the local address is fixed.
    inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    remote.sin_port = htons(static_cast<std::uint16_t>(port));
    if (bind(fd_.Get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        connect(fd_.Get(), reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        fd_.Reset();
    }
}

bool RawConnection::Send(const std::string& bytes) {
    // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE. A
    // short send counts as failure.
    return send(fd_.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
}

std::string RawConnection::ReadUntilClosed(int waitMs) {
    std::string answer;
    char buffer[4096];
    pollfd entry{fd_.Get(), POLLIN, 0};
    // Each wait starts again at waitMs, so the total time can go past it while data keeps coming.
    // A recv result of 0 (closed) or an error ends the loop.
    while (poll(&entry, 1, waitMs) > 0) {
        const auto count = recv(fd_.Get(), buffer, sizeof buffer, 0);
        if (count <= 0) {
            break;
        }
        answer.append(buffer, static_cast<std::size_t>(count));
    }
    return answer;
}

bool RawConnection::ClosedWithin(int waitMs) {
    pollfd entry{fd_.Get(), POLLIN, 0};
    if (poll(&entry, 1, waitMs) <= 0) {
        return false;
    }
    char byte = 0;
    // Peeks without taking the byte: 0 means the peer closed and a negative result means a reset,
    // while waiting data counts as not closed.
    return recv(fd_.Get(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
}

int StatusOf(const std::string& answer) {
    // Needs "HTTP/1.1 " followed by three status digits: "HTTP/1.1 404 Not Found" gives 404.
    if (answer.rfind("HTTP/1.1 ", 0) != 0 || answer.size() < 12) {
        return 0;
    }
    return std::stoi(answer.substr(9, 3));
}

}  // namespace nvse::test
