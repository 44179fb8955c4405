/*
 * Asks getifaddrs for the interface list and reports whether any entry passes IsActive; the
 * unique_ptr frees the list on every return.
 */
#include "network_state.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <memory>

namespace nvse::weblink {
namespace {

struct InterfaceListDeleter {
    void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

bool IsActive(const ifaddrs& entry) {
    // Entries without an address are skipped.
    if (entry.ifa_addr == nullptr) {
        return false;
    }
    const auto family = entry.ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) {
        return false;
    }
    const unsigned flags = entry.ifa_flags;
    // All three flag tests must hold: up, running and not loopback.
    return (flags & IFF_UP) != 0 && (flags & IFF_RUNNING) != 0 && (flags & IFF_LOOPBACK) == 0;
}

}  // namespace

bool HasActiveNetworkInterface() {
    ifaddrs* raw = nullptr;
    if (getifaddrs(&raw) != 0) {
        return false;
    }
    const std::unique_ptr<ifaddrs, InterfaceListDeleter> list(raw);
    for (const ifaddrs* entry = list.get(); entry != nullptr; entry = entry->ifa_next) {
        if (IsActive(*entry)) {
            return true;
        }
    }
    return false;
}

}  // namespace nvse::weblink
