/*
 * Adapts one socket to the HTTP library's stream interface. Each read or write first polls the
 * socket for up to its own time-out and gives -1 when nothing is ready; otherwise the system call
 * runs and is repeated after signal interruptions. The address helpers turn a peer or local
 * address into numeric text and a host-order port. PeerAddress is also used alone, as the key for
 * counting a client's connections.
 */
#include "connection_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace nvse::collector {
namespace {

// False on a time-out as well as on a poll error; an interrupted poll starts again with the full
// time-out.
bool WaitFor(int socket, short events, int timeoutMs) {
    pollfd entry{socket, events, 0};
    int ready = 0;
    do {
        ready = poll(&entry, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

// An unknown address family gives an empty string and leaves *port unchanged.
std::string NumericAddress(const sockaddr_storage& address, int* port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        if (port != nullptr) {
            *port = ntohs(v4.sin_port);
        }
        return text;
    }
    if (address.ss_family != AF_INET6) {
        return {};
    }
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    if (port != nullptr) {
        *port = ntohs(v6.sin6_port);
    }
    if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) {
        inet_ntop(AF_INET, &v6.sin6_addr.s6_addr[12], text, sizeof text);
    } else {
        inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    }
    return text;
}

}  // namespace

bool ConnectionStream::is_readable() const {
    return WaitFor(socket_, POLLIN, readTimeoutMs_);
}

bool ConnectionStream::is_writable() const {
    return WaitFor(socket_, POLLOUT, writeTimeoutMs_);
}

ssize_t ConnectionStream::read(char* ptr, size_t size) {
    if (!is_readable()) {
        return -1;
    }
    ssize_t count = 0;
    do {
        count = recv(socket_, ptr, size, 0);
    } while (count < 0 && errno == EINTR);
    return count;
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
    if (!is_writable()) {
        return -1;
    }
    ssize_t count = 0;
    do {
        // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE.
        count = send(socket_, ptr, size, MSG_NOSIGNAL);
    } while (count < 0 && errno == EINTR);
    return count;
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    ip = PeerAddress(socket_, &port);
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    // When getsockname fails, ip and port keep the values they had.
    if (getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        ip = NumericAddress(address, &port);
    }
}

std::string PeerAddress(int socket, int* port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return {};
    }
    return NumericAddress(address, port);
}

}  // namespace nvse::collector
