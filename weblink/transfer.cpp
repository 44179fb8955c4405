/*
 * Runs one POST with a libcurl easy handle driven through a multi handle, which lets the cancel
 * signal wake a waiting poll. Run builds and configures the handles, attaches them and registers
 * the multi handle with the CancelSignal while Perform loops, then collects the results into a
 * TransferOutcome. During the loop libcurl calls OnBody, which appends the answer to the
 * ResponseFile, and OnProgress, which feeds the progress sink. Both stop the transfer once cancel
 * is raised.
 */
#include "transfer.h"

#include <WebLink/WebLink.h>

#include <cstdlib>
#include <utility>

#include "common/tls_policy.h"
#include "curl_handles.h"

namespace nvse::weblink {
namespace {

// Longest single wait in curl_multi_poll; a raised cancel wakes it sooner.
constexpr int kPollMs = 1000;
constexpr long kUploadBufferBytes = 512L * 1024L;

// A stall of a whole time-out (rounded up to seconds, at least one) below one byte per second
// ends the transfer; a slow but moving transfer may take as long as it needs.
long StallSeconds(std::int32_t timeoutMs) {
    // Examples: 30000 ms gives 30 s and 1500 ms gives 2 s, while 0 ms gives 0, which is raised to
    // 1.
    const long seconds = (static_cast<long>(timeoutMs) + 999) / 1000;
    return seconds < 1 ? 1 : seconds;
}

// curl_slist_append hands back the list head, so the guard releases the old pointer and takes the
// returned one. On a failure the guard still owns the old nodes and frees them, and the empty
// result makes Run report out of memory.
HeaderList MakeHeaderList(const std::vector<std::string>& lines) {
    HeaderList list;
    for (const auto& line : lines) {
        curl_slist* grown = curl_slist_append(list.get(), line.c_str());
        if (grown == nullptr) {
            return {};
        }
        static_cast<void>(list.release());
        list.reset(grown);
    }
    return list;
}

// Removes the easy handle from the multi handle before either is cleaned up.
class MultiAttachment {
  public:
    MultiAttachment(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) {
        attached_ = curl_multi_add_handle(multi_, easy_) == CURLM_OK;
    }
    ~MultiAttachment() {
        if (attached_) {
            curl_multi_remove_handle(multi_, easy_);
        }
    }
    MultiAttachment(const MultiAttachment&) = delete;
    MultiAttachment& operator=(const MultiAttachment&) = delete;
    bool attached() const { return attached_; }

  private:
    CURLM* multi_;
    CURL* easy_;
    bool attached_ = false;
};

// Registers a multi handle with a cancel signal for the lifetime of the guard.
class CancelRegistration {
  public:
    CancelRegistration(CancelSignal& cancel, CURLM* multi) : cancel_(cancel) {
        cancel_.Attach(multi);
    }
    ~CancelRegistration() { cancel_.Detach(); }
    CancelRegistration(const CancelRegistration&) = delete;
    CancelRegistration& operator=(const CancelRegistration&) = delete;

  private:
    CancelSignal& cancel_;
};

}  // namespace

void CancelSignal::Raise() {
    // Stored before the lock is taken; the wakeup runs under the lock, so Detach cannot clear the
    // multi handle during it.
    raised_.store(true);
    const std::lock_guard lock(mutex_);
    if (multi_ != nullptr) {
        curl_multi_wakeup(multi_);
    }
}

void CancelSignal::Attach(CURLM* multi) {
    const std::lock_guard lock(mutex_);
    multi_ = multi;
}

void CancelSignal::Detach() {
    const std::lock_guard lock(mutex_);
    multi_ = nullptr;
}

Transfer::Transfer(const TransferSpec& spec, ResponseFile& file, CancelSignal& cancel,
                   ProgressSink progress)
    : spec_(spec), file_(file), cancel_(cancel), progress_(std::move(progress)) {}

TransferOutcome Transfer::Run() {
    TransferOutcome outcome;
    const EasyHandle easy(curl_easy_init());
    const MultiHandle multi(curl_multi_init());
    const HeaderList headers = MakeHeaderList(spec_.headers);
    if (!easy || !multi || !headers || !Configure(easy.get(), headers.get())) {
        outcome.code = CURLE_OUT_OF_MEMORY;
        return outcome;
    }
    // Declared after the handles, so it is destroyed first and detaches the easy handle before
    // either handle is cleaned up.
    const MultiAttachment attachment(multi.get(), easy.get());
    if (!attachment.attached()) {
        outcome.code = CURLE_FAILED_INIT;
        return outcome;
    }
    {
        // Scoped to Perform, so Raise stops touching the multi handle before Collect runs and
        // before the handles are destroyed.
        const CancelRegistration registration(cancel_, multi.get());
        outcome.code = Perform(multi.get());
    }
    Collect(easy.get(), outcome);
    return outcome;
}

bool Transfer::Configure(CURL* easy, curl_slist* headers) {
    static const char kEmpty[] = "";
    // A null pointer is swapped for an empty buffer so POSTFIELDS always names memory; libcurl
    // does not copy these bytes.
    const void* data = spec_.data != nullptr ? spec_.data : kEmpty;
    // Only the connect phase gets a time-out from the spec; the stall limit below handles slow
    // transfers.
    const long connectMs = spec_.timeoutMs;
    // The chain stops at the first option that fails, and Run reads any failure as out of memory.
    // NOSIGNAL keeps libcurl from using signals in this worker thread, and the protocol list rules
    // out everything but HTTP and HTTPS.
    return curl_easy_setopt(easy, CURLOPT_URL, spec_.url.c_str()) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_POST, 1L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_POSTFIELDS, data) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                            static_cast<curl_off_t>(spec_.length)) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferBytes) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, connectMs) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, StallSeconds(spec_.timeoutMs)) ==
               CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::OnBody) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_WRITEDATA, this) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer_) == CURLE_OK &&
           common::ApplyTlsPolicy(easy);
}

CURLcode Transfer::Perform(CURLM* multi) {
    int running = 1;
    while (running != 0 && !cancel_.raised()) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            return CURLE_FAILED_INIT;
        }
        // Polling is skipped once nothing is running, so a finished transfer leaves the loop
        // without waiting.
        if (running != 0 && curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr) != CURLM_OK) {
            return CURLE_FAILED_INIT;
        }
    }
    if (cancel_.raised()) {
        return CURLE_ABORTED_BY_CALLBACK;
    }
    int pending = 0;
    // The DONE message carries the transfer's own result; without one, the run counts as having
    // failed to start.
    while (const CURLMsg* message = curl_multi_info_read(multi, &pending)) {
        if (message->msg == CURLMSG_DONE) {
            return message->data.result;
        }
    }
    return CURLE_FAILED_INIT;
}

void Transfer::Collect(CURL* easy, TransferOutcome& outcome) const {
    // The status stays 0 when no answer arrived; the verification result feeds the certificate
    // text.
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &outcome.httpStatus);
    curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &outcome.verifyResult);
    curl_off_t sent = 0;
    if (curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &sent) == CURLE_OK && sent > 0) {
        outcome.sent = static_cast<std::uint64_t>(sent);
    }
    outcome.bodyCut = bodyCut_;
    outcome.fileFailed = fileFailed_;
    outcome.detail = errorBuffer_;
}

std::size_t Transfer::OnBody(char* bytes, std::size_t size, std::size_t count, void* self) {
    auto& transfer = *static_cast<Transfer*>(self);
    const std::size_t total = size * count;
    if (transfer.cancel_.raised()) {
        return 0;
    }
    // Returning anything but total makes libcurl end with a write error; fileFailed_ and bodyCut_
    // let CompletionStatus tell these cases apart.
    if (!transfer.file_.Append(bytes, total, WL_RESPONSE_LIMIT)) {
        transfer.fileFailed_ = true;
        return 0;
    }
    // The chunk that crosses the limit still writes the part that fits: with 100 bytes of room
    // left and a chunk of 500, 100 bytes are written before the stop.
    if (transfer.file_.truncated()) {
        // The rest of an over-long answer is not wanted: stop here instead of draining it.
        transfer.bodyCut_ = true;
        return 0;
    }
    return total;
}

int Transfer::OnProgress(void* self, curl_off_t, curl_off_t downNow, curl_off_t, curl_off_t upNow) {
    auto& transfer = *static_cast<Transfer*>(self);
    if (transfer.cancel_.raised()) {
        return 1;
    }
    const auto sent = static_cast<std::uint64_t>(upNow > 0 ? upNow : 0);
    // Events fire only when the sent count grows, so a download that advances on its own reports
    // nothing.
    if (sent > transfer.lastSent_) {
        transfer.lastSent_ = sent;
        transfer.progress_(sent, static_cast<std::uint64_t>(downNow > 0 ? downNow : 0));
    }
    return 0;
}

}  // namespace nvse::weblink
