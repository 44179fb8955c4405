/*
 * Implements the shared helpers. EventLog::Callback records each event under one mutex and wakes
 * any thread in WaitForCompletion. Session initialises the library, opens a handle and closes it
 * at most once. Post creates a request with the log as its callback context, sets its headers and
 * certificate level, and then starts it. A started request refuses further settings, so the order
 * WLSendDataRequest, WLSetHTTPInfo, WLSetSSLInfo, WLInitiate cannot change. At load time the proxy
 * and trust-bundle variables are removed from the process environment.
 */
#include "weblink_test_support.h"

#include <stdlib.h>

#include <stdexcept>

namespace nvse::test {

// The length is the body size, for example 6 for "<RPN/>". The block ends with a CRLF after each
// line.
std::string ReportHeaders(const std::string& body) {
    return "User-Agent: Norvik/2.0/1\r\n"
           "Content-type: application/x-orvane-fatal error-report\r\n"
           "Content-length:" +
           std::to_string(body.size()) + "\r\n";
}

std::string ErrorString(std::int32_t status) {
    char buffer[4096];
    WLGetErrorString(status, buffer, sizeof buffer);
    return buffer;
}

// The notify comes after the lock is released, so a woken waiter can take the mutex at once.
// progressAfterCompletion_ becomes true when progress arrives after any completion and stays true.
std::int32_t EventLog::Callback(std::int32_t kind, const WLEventRecord* record) {
    auto* log = static_cast<EventLog*>(record->context);
    {
        const std::lock_guard lock(log->mutex_);
        if (kind == WL_EVENT_PROGRESS) {
            log->progressAfterCompletion_ = log->progressAfterCompletion_ || log->completions_ > 0;
            const auto& data = record->data.progress;
            log->progress_.push_back({data.kind, data.total, data.amount, record->context});
        } else {
            const auto& data = record->data.completion;
            log->completion_ = {record->error,    data.path,   data.flags,
                                data.http_status, data.detail, record->context};
            ++log->completions_;
        }
    }
    log->done_.notify_all();
    return 0;
}

bool EventLog::WaitForCompletion(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    // The predicate also covers a completion that came before the wait began, and spurious
    // wake-ups.
    return done_.wait_for(lock, limit, [&] { return completions_ > 0; });
}

// Returns a copy, so the caller can read it without holding the lock.
std::vector<EventLog::Progress> EventLog::progress() {
    const std::lock_guard lock(mutex_);
    return progress_;
}

EventLog::Completion EventLog::completion() {
    const std::lock_guard lock(mutex_);
    return completion_;
}

int EventLog::completions() {
    const std::lock_guard lock(mutex_);
    return completions_;
}

bool EventLog::progressAfterCompletion() {
    const std::lock_guard lock(mutex_);
    return progressAfterCompletion_;
}

Session::Session() {
    if (WLInitialize(0) != WL_OK) {
        throw std::runtime_error("WLInitialize failed");
    }
    // WL_INTERFACE_VERSION goes in. The open counts as successful only with a nonzero handle and
    // word set back to 0.
    std::uint32_t word = WL_INTERFACE_VERSION;
    handle_ = WLOpenInet(&word);
    if (handle_ == 0 || word != 0) {
        throw std::runtime_error("WLOpenInet failed");
    }
}

Session::~Session() {
    Close();
}

// handle_ is zeroed, so the destructor or a second Close does nothing and returns WL_OK.
std::int32_t Session::Close() {
    if (handle_ == 0) {
        return WL_OK;
    }
    const auto result = WLCloseInet(handle_);
    handle_ = 0;
    return result;
}

std::int32_t Session::Post(EventLog& log, const std::string& url, const std::string& data,
                           const std::string& folder, const std::string& headers,
                           std::int32_t timeoutMs, WLHandle* request) {
    std::int32_t status = -1;
    const WLHandle made = WLSendDataRequest(&status, handle_, url.c_str(), data.data(), data.size(),
                                            folder.c_str(), &EventLog::Callback, &log);
    // The handle is passed out even when creation failed, so tests can see what was returned.
    if (request != nullptr) {
        *request = made;
    }
    if (status != WL_OK) {
        return status;
    }
    // Each step runs only if the one before returned 0, and the first nonzero status is returned.
    if (const auto result = WLSetHTTPInfo(made, 0, 1, 0, headers.c_str(), 0, timeoutMs)) {
        return result;
    }
    if (const auto result = WLSetSSLInfo(made, 2)) {
        return result;
    }
    return WLInitiate(handle_, made, 0, 0);
}

}  // namespace nvse::test

namespace nvse::test {
namespace {

// The tests talk to servers on 127.0.0.1 and bring their own proxy where they need one: a proxy
// or trust bundle from the environment of whoever runs them must not take part.
const bool kEnvironmentCleared = [] {
    // Both spellings of each name are removed. This runs during static initialisation, before any
    // test opens a session.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY", "NVSE_CA_BUNDLE"}) {
        unsetenv(name);
    }
    return true;
}();

}  // namespace
}  // namespace nvse::test
