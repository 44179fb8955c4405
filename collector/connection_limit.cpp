#include "connection_limit.h"

namespace nvse::collector {

bool ConnectionLimit::Acquire(const std::string& address) {
    std::unique_lock lock(mutex_);
    const auto hasRoom = [&] {
        const auto found = open_.find(address);
        return perAddress_ <= 0 || found == open_.end() || found->second < perAddress_;
    };
    // A client that has just been answered may connect again before the worker that answered
    // it has let go of its count: a moment's grace keeps such a client from being refused.
    if (!released_.wait_for(lock, kGrace, hasRoom)) {
        return false;
    }
    ++open_[address];
    return true;
}

void ConnectionLimit::Release(const std::string& address) {
    const std::lock_guard lock(mutex_);
    const auto found = open_.find(address);
    if (found == open_.end()) {
        return;
    }
    if (--found->second <= 0) {
        open_.erase(found);
    }
    released_.notify_all();
}

}  // namespace nvse::collector
