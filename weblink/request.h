// One post of a session: its settings, its worker thread and the events it delivers.
#ifndef NVSE_WEBLINK_REQUEST_H_
#define NVSE_WEBLINK_REQUEST_H_

#include <WebLink/WebLink.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "transfer.h"

namespace nvse::weblink {

struct RequestTarget {
    WLHandle session = 0;
    std::string url;
    const void* data = nullptr;
    std::uint64_t length = 0;
    std::string folder;
    WLEventCallback callback = nullptr;
    void* context = nullptr;
};

class Request {
  public:
    explicit Request(RequestTarget target);
    ~Request();
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    WLHandle session() const { return target_.session; }

    std::int32_t SetHttpInfo(std::string_view headerText, std::int32_t timeoutMs);
    std::int32_t SetSecurityLevel(std::int32_t level);

    // Starts the worker thread. When the thread cannot be started, the completion event is
    // delivered on the calling thread before this returns.
    std::int32_t Start();

    // Stops a running transfer without a completion event and waits for the worker thread.
    // Afterwards no event of this request is delivered any more.
    void CancelAndJoin();

    // True while the calling thread is inside a callback of any request.
    static bool InCallback();

  private:
    enum class State { kCreated, kRunning, kClosed };

    void Work();
    void DeliverProgress(std::uint64_t sent, std::uint64_t received);
    bool DeliverCompletion(std::int32_t error, const std::string& path, std::uint32_t flags,
                           std::int32_t httpStatus, const std::string& detail);
    // Calls the callback unless the request was cancelled; true when it was called.
    bool Invoke(std::int32_t kind, const WLEventRecord& record);

    const RequestTarget target_;
    TransferSpec spec_;
    CancelSignal cancel_;
    std::uint64_t reportedSent_ = 0;

    std::mutex mutex_;
    State state_ = State::kCreated;
    std::thread worker_;
};

}  // namespace nvse::weblink

#endif  // NVSE_WEBLINK_REQUEST_H_
