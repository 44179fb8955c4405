/*
 * Answers two reachability questions with plain system calls. IsNetworkAlive walks the getifaddrs
 * list and stops at the first qualifying address. CanConnect resolves host and port, then tries a
 * non-blocking TCP connect to each resolved address in turn under one shared deadline. Both lists
 * are freed by unique_ptr deleters, and each socket is closed by a UniqueFd on every return path.
 */
#include "common/network_state.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>

#include "common/unique_fd.h"

namespace nvse::common {
namespace {

struct InterfaceListDeleter {
    void operator()(ifaddrs* list) const { ::freeifaddrs(list); }
};

struct AddressListDeleter {
    void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};

// getifaddrs gives one entry per address, so an interface counts as soon as any of its IPv4 or
// IPv6 addresses appears; entries with no address or another family are skipped.
bool IsActiveInterface(const ifaddrs& entry) {
    if (entry.ifa_addr == nullptr) {
        return false;
    }
    const auto family = entry.ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) {
        return false;
    }
    const unsigned flags = entry.ifa_flags;
    return (flags & IFF_UP) != 0 && (flags & IFF_RUNNING) != 0 && (flags & IFF_LOOPBACK) == 0;
}

// One non-blocking connect, waited for until the deadline.
bool ConnectsBefore(const addrinfo& address, std::chrono::steady_clock::time_point deadline) {
    const int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                            address.ai_protocol);
    if (fd < 0) {
        return false;
    }
    const UniqueFd closer(fd);
    if (::connect(fd, address.ai_addr, address.ai_addrlen) == 0) {
        return true;
    }
    // EINPROGRESS is the only error that means the connection is still being made; any other error
    // ends the attempt on this address.
    if (errno != EINPROGRESS) {
        return false;
    }
    while (true) {
        // The time left is recomputed on each pass, so a poll interrupted by a signal waits only
        // for the rest; truncation to milliseconds makes less than 1 ms count as none.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd entry{fd, POLLOUT, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return false;
        }
        // Writability only says the attempt has ended; SO_ERROR tells whether it ended in a
        // connection (0) or a failure.
        int error = 0;
        socklen_t length = sizeof error;
        return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
}

}  // namespace

bool IsNetworkAlive() {
    ifaddrs* raw = nullptr;
    if (::getifaddrs(&raw) != 0) {
        return false;
    }
    const std::unique_ptr<ifaddrs, InterfaceListDeleter> list(raw);
    for (const ifaddrs* entry = list.get(); entry != nullptr; entry = entry->ifa_next) {
        if (IsActiveInterface(*entry)) {
            return true;
        }
    }
    return false;
}

bool CanConnect(const std::string& host, std::uint16_t port, int timeoutMs) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // AI_NUMERICSERV: the port is passed as its decimal digits, so no service lookup is made.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* raw = nullptr;
    const std::string service = std::to_string(port);
    if (host.empty() || ::getaddrinfo(host.c_str(), service.c_str(), &hints, &raw) != 0) {
        return false;
    }
    const std::unique_ptr<addrinfo, AddressListDeleter> list(raw);
    // One deadline covers all addresses: with timeoutMs 500 and a first address that takes 400 ms
    // to fail, the next address gets only the remaining 100 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (const addrinfo* address = list.get(); address != nullptr; address = address->ai_next) {
        if (ConnectsBefore(*address, deadline)) {
            return true;
        }
    }
    return false;
}

int AttemptConnect() {
    return 0;
}

}  // namespace nvse::common
