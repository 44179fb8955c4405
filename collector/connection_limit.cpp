#include "connection_limit.h"

namespace nvse::collector {

bool ConnectionLimit::Acquire(const std::string& address) {
    const std::lock_guard lock(mutex_);
    int& open = open_[address];
    if (perAddress_ > 0 && open >= perAddress_) {
        if (open == 0) {
            open_.erase(address);
        }
        return false;
    }
    ++open;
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
}

}  // namespace nvse::collector
