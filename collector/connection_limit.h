// Counts the open connections of each client address and refuses those beyond a bound, so that
// one client holding many slow connections cannot take every worker of the server.
#ifndef NVSE_COLLECTOR_CONNECTION_LIMIT_H_
#define NVSE_COLLECTOR_CONNECTION_LIMIT_H_

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

namespace nvse::collector {

class ConnectionLimit {
  public:
    // perAddress 0: no bound.
    explicit ConnectionLimit(int perAddress) : perAddress_(perAddress) {}

    // Counts a new connection of address; false (and nothing counted) when it would still
    // exceed the bound after a short grace.
    bool Acquire(const std::string& address);
    void Release(const std::string& address);

  private:
    static constexpr std::chrono::milliseconds kGrace{1000};

    const int perAddress_;
    std::mutex mutex_;
    std::condition_variable released_;
    std::map<std::string, int> open_;
};

// Holds one counted connection for its lifetime.
class ConnectionSlot {
  public:
    ConnectionSlot(ConnectionLimit& limit, std::string address)
        : limit_(limit), address_(std::move(address)), held_(limit.Acquire(address_)) {}
    ~ConnectionSlot() {
        if (held_) {
            limit_.Release(address_);
        }
    }
    ConnectionSlot(const ConnectionSlot&) = delete;
    ConnectionSlot& operator=(const ConnectionSlot&) = delete;

    bool held() const { return held_; }

  private:
    ConnectionLimit& limit_;
    const std::string address_;
    const bool held_;
};

}  // namespace nvse::collector

#endif  // NVSE_COLLECTOR_CONNECTION_LIMIT_H_
