/*
 * Keeps the open session handles and the requests filed under them, all behind one mutex. Sessions
 * and requests draw from a single counter, so a number never names a session and a request at
 * once. Closing a session hands its requests back to the caller.
 */
#include "handle_registry.h"

#include <utility>

namespace nvse::weblink {

HandleRegistry& HandleRegistry::Instance() {
    static auto* registry = new HandleRegistry();
    return *registry;
}

WLHandle HandleRegistry::OpenSession() {
    const std::lock_guard lock(mutex_);
    const WLHandle handle = NextHandle();
    sessions_.insert(handle);
    return handle;
}

bool HandleRegistry::HasSession(WLHandle session) {
    const std::lock_guard lock(mutex_);
    return sessions_.count(session) != 0;
}

WLHandle HandleRegistry::AddRequest(WLHandle session, std::shared_ptr<Request> request) {
    const std::lock_guard lock(mutex_);
    if (sessions_.count(session) == 0) {
        // 0 can serve as the failure value because NextHandle never returns it.
        return 0;
    }
    const WLHandle handle = NextHandle();
    requests_.emplace(handle, std::move(request));
    return handle;
}

std::shared_ptr<Request> HandleRegistry::FindRequest(WLHandle request) {
    const std::lock_guard lock(mutex_);
    const auto found = requests_.find(request);
    return found == requests_.end() ? nullptr : found->second;
}

bool HandleRegistry::RemoveSession(WLHandle session,
                                   std::vector<std::shared_ptr<Request>>& requests) {
    const std::lock_guard lock(mutex_);
    if (sessions_.erase(session) == 0) {
        return false;
    }
    for (auto it = requests_.begin(); it != requests_.end();) {
        if (it->second->session() == session) {
            requests.push_back(std::move(it->second));
            it = requests_.erase(it);
        } else {
            ++it;
        }
    }
    return true;
}

// Handles count up and skip 0 and any value still in use after a wrap-around.
WLHandle HandleRegistry::NextHandle() {
    // Every caller holds mutex_, so last_ and both tables are read consistently here.
    do {
        ++last_;
    } while (last_ == 0 || sessions_.count(last_) != 0 || requests_.count(last_) != 0);
    return last_;
}

}  // namespace nvse::weblink
