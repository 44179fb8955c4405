/*
 * Drives one request from its settings to its final event. The setters work only while the state
 * is kCreated; Start moves it to kRunning by launching Work on a worker thread, and CancelAndJoin
 * moves it to kClosed. Work creates the response file, runs a Transfer, turns its outcome into a
 * status and reports progress and completion through Invoke, which stays silent once the cancel
 * signal is raised.
 */
#include "request.h"

#include <openssl/x509_vfy.h>

#include <unistd.h>
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <system_error>
#include <utility>

#include "header_lines.h"

namespace nvse::weblink {
namespace {

// The record's words sit where the header says (8-byte words on this platform).
static_assert(offsetof(WLEventRecord, error) == 0);
static_assert(offsetof(WLEventRecord, context) == 8);
static_assert(offsetof(WLEventRecord, data.progress.kind) == 16);
static_assert(offsetof(WLEventRecord, data.progress.amount) == 48);
static_assert(offsetof(WLEventRecord, data.completion.path) == 16);

// Used when the time-out given is 0 or less.
constexpr std::int32_t kDefaultTimeoutMs = 30000;
// Largest HTTP status or verification result kept; it fits the 0x10000-wide ranges that ErrorText
// decodes.
constexpr std::int32_t kMaxHttpStatus = 0xFFFF;

// Kept per thread, so InCallback only tells whether the calling thread is inside a callback.
thread_local bool t_inCallback = false;

// Copies at most capacity - 1 bytes and always ends with a NUL, cutting longer text; capacity must
// be at least 1.
void CopyText(char* target, std::size_t capacity, const std::string& text) {
    const std::size_t count = std::min(text.size(), capacity - 1);
    std::memcpy(target, text.data(), count);
    target[count] = '\0';
}

// Negative values become 0, and values above 0xFFFF become 0xFFFF.
std::int32_t Clamp(long value) {
    return static_cast<std::int32_t>(std::clamp<long>(value, 0, kMaxHttpStatus));
}

// A trusted chain that still fails comes from libcurl's own host name check, which leaves the
// chain's result at "ok" or "unspecified"; both stand for a certificate of another host.
std::int32_t CertificateResult(long verifyResult) {
    if (verifyResult == X509_V_OK || verifyResult == X509_V_ERR_UNSPECIFIED) {
        return 0;
    }
    return Clamp(verifyResult);
}

// The status a finished transfer ends with.
std::int32_t CompletionStatus(const TransferOutcome& outcome) {
    // Checked first: a failed file write also makes libcurl end with a write error, which must not
    // be reported as a network error.
    if (outcome.fileFailed) {
        return WL_E_RESPONSE_FILE;
    }
    if (outcome.code == CURLE_PEER_FAILED_VERIFICATION) {
        return WL_E_TLS_VERIFY_BASE + CertificateResult(outcome.verifyResult);
    }
    // OnBody stops an over-long answer with a write error on purpose; that case falls through as a
    // success with a truncated file.
    const bool cutOnPurpose = outcome.code == CURLE_WRITE_ERROR && outcome.bodyCut;
    if (outcome.code != CURLE_OK && !cutOnPurpose) {
        return static_cast<std::int32_t>(outcome.code);
    }
    // Any status other than 200 is an error, including the other 2xx statuses; 404 gives
    // WL_E_HTTP_STATUS_BASE + 404.
    if (outcome.httpStatus != 200) {
        return WL_E_HTTP_STATUS_BASE + Clamp(outcome.httpStatus);
    }
    return WL_OK;
}

}  // namespace

Request::Request(RequestTarget target) : target_(std::move(target)) {
    spec_.url = target_.url;
    spec_.data = target_.data;
    spec_.length = target_.length;
    // Empty text gives the defaults: an octet-stream Content-Type and the empty Expect entry. The
    // posted bytes are not copied, so the caller's buffer must outlive the transfer.
    spec_.headers = RequestHeaderLines({});
    spec_.timeoutMs = kDefaultTimeoutMs;
}

Request::~Request() {
    CancelAndJoin();
}

std::int32_t Request::SetHttpInfo(std::string_view headerText, std::int32_t timeoutMs) {
    const std::lock_guard lock(mutex_);
    if (state_ != State::kCreated) {
        return WL_E_BAD_STATE;
    }
    spec_.headers = RequestHeaderLines(headerText);
    spec_.timeoutMs = timeoutMs > 0 ? timeoutMs : kDefaultTimeoutMs;
    return WL_OK;
}

std::int32_t Request::SetSecurityLevel(std::int32_t) {
    // Peer and host verification are always on; the level cannot lower them.
    const std::lock_guard lock(mutex_);
    return state_ == State::kCreated ? WL_OK : WL_E_BAD_STATE;
}

std::int32_t Request::Start() {
    {
        const std::lock_guard lock(mutex_);
        if (state_ != State::kCreated) {
            return WL_E_BAD_STATE;
        }
        try {
            // Work itself never takes mutex_, so starting the thread while holding it cannot
            // deadlock; the state becomes kRunning only once the thread exists.
            worker_ = std::thread(&Request::Work, this);
            state_ = State::kRunning;
            return WL_OK;
        } catch (const std::system_error&) {
            state_ = State::kClosed;
        }
    }
    // Delivered after the lock is released, on the calling thread.
    DeliverCompletion(WL_E_THREAD, {}, 0, 0, {});
    return WL_E_THREAD;
}

void Request::CancelAndJoin() {
    std::thread worker;
    {
        const std::lock_guard lock(mutex_);
        state_ = State::kClosed;
        cancel_.Raise();
        // The thread is moved out under the lock and joined outside it, and a second call finds
        // nothing joinable and returns at once. Raising the signal also wakes a worker that is
        // waiting in curl_multi_poll.
        worker = std::move(worker_);
    }
    if (worker.joinable()) {
        worker.join();
    }
}

bool Request::InCallback() {
    return t_inCallback;
}

void Request::Work() {
    ResponseFile file;
    if (!file.Create(target_.folder)) {
        DeliverCompletion(WL_E_RESPONSE_FILE, {}, 0, 0, {});
        return;
    }
    Transfer transfer(spec_, file, cancel_, [this](std::uint64_t sent, std::uint64_t received) {
        DeliverProgress(sent, received);
    });
    const TransferOutcome outcome = transfer.Run();
    // A cancelled request ends silently, and the file's destructor deletes the partial body.
    if (cancel_.raised()) {
        return;
    }
    // Reports a final sent count when it exceeds what the progress events already delivered.
    if (outcome.sent > reportedSent_) {
        DeliverProgress(outcome.sent, 0);
    }
    const std::int32_t status = CompletionStatus(outcome);
    const std::int32_t httpStatus = Clamp(outcome.httpStatus);
    if (status != WL_OK) {
        file.Discard();
        DeliverCompletion(status, {}, 0, httpStatus, outcome.detail);
        return;
    }
    const std::uint32_t flags = file.truncated() ? WL_COMPLETION_TRUNCATED : 0u;
    const std::string path = file.Keep();
    // Empty means closing failed and Keep already deleted the file.
    if (path.empty()) {
        DeliverCompletion(WL_E_RESPONSE_FILE, {}, 0, httpStatus, outcome.detail);
        return;
    }
    if (!DeliverCompletion(WL_OK, path, flags, httpStatus, {})) {
        unlink(path.c_str());  // cancelled meanwhile: nobody will take the file
    }
}

void Request::DeliverProgress(std::uint64_t sent, std::uint64_t received) {
    reportedSent_ = sent;
    WLEventRecord record{};
    record.error = WL_OK;
    record.context = target_.context;
    // Every progress event is of the bytes-sent kind, and total is the full length of the post.
    record.data.progress.kind = WL_PROGRESS_BYTES_SENT;
    record.data.progress.total = target_.length;
    record.data.progress.received = received;
    record.data.progress.amount = sent;
    Invoke(WL_EVENT_PROGRESS, record);
}

bool Request::DeliverCompletion(std::int32_t error, const std::string& path, std::uint32_t flags,
                                std::int32_t httpStatus, const std::string& detail) {
    // The record is large (a whole path); keep it off the worker's stack.
    const auto record = std::make_unique<WLEventRecord>();
    record->error = error;
    record->context = target_.context;
    CopyText(record->data.completion.path, sizeof record->data.completion.path, path);
    record->data.completion.flags = flags;
    record->data.completion.http_status = httpStatus;
    CopyText(record->data.completion.detail, sizeof record->data.completion.detail, detail);
    return Invoke(WL_EVENT_COMPLETION, *record);
}

bool Request::Invoke(std::int32_t kind, const WLEventRecord& record) {
    if (cancel_.raised()) {
        return false;
    }
    t_inCallback = true;
    try {
        // The record lives only for this call; a callback must copy whatever it keeps.
        target_.callback(kind, &record);
    } catch (...) {
        // A callback's exception must not end the worker thread (and the process with it).
    }
    t_inCallback = false;
    return true;
}

}  // namespace nvse::weblink
