// One HTTP POST carried out with libcurl on the calling thread, cancellable from another thread.
#ifndef NVSE_WEBLINK_TRANSFER_H_
#define NVSE_WEBLINK_TRANSFER_H_

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "response_file.h"

namespace nvse::weblink {

// Lets another thread stop a running transfer at once: raising it wakes the transfer's wait.
class CancelSignal {
  public:
    void Raise();
    bool raised() const { return raised_.load(); }

    // The transfer registers the multi handle it waits on while it runs.
    void Attach(CURLM* multi);
    void Detach();

  private:
    std::atomic<bool> raised_{false};
    std::mutex mutex_;
    CURLM* multi_ = nullptr;
};

struct TransferSpec {
    std::string url;
    const void* data = nullptr;
    std::uint64_t length = 0;
    std::vector<std::string> headers;
    std::int32_t timeoutMs = 30000;
};

struct TransferOutcome {
    CURLcode code = CURLE_OK;
    long httpStatus = 0;
    long verifyResult = 0;
    bool bodyCut = false;     // the body reached the size limit and the transfer was stopped
    bool fileFailed = false;  // the response file could not be written
    std::uint64_t sent = 0;
    std::string detail;
};

class Transfer {
  public:
    // Called on the transfer's thread whenever more of the data has been sent.
    using ProgressSink = std::function<void(std::uint64_t sent, std::uint64_t received)>;

    Transfer(const TransferSpec& spec, ResponseFile& file, CancelSignal& cancel,
             ProgressSink progress);

    // Runs the transfer to its end, or until the cancel signal is raised.
    TransferOutcome Run();

  private:
    static std::size_t OnBody(char* bytes, std::size_t size, std::size_t count, void* self);
    static int OnProgress(void* self, curl_off_t downTotal, curl_off_t downNow, curl_off_t upTotal,
                          curl_off_t upNow);

    bool Configure(CURL* easy, curl_slist* headers);
    CURLcode Perform(CURLM* multi);
    void Collect(CURL* easy, TransferOutcome& outcome) const;

    const TransferSpec& spec_;
    ResponseFile& file_;
    CancelSignal& cancel_;
    ProgressSink progress_;
    std::uint64_t lastSent_ = 0;
    bool bodyCut_ = false;
    bool fileFailed_ = false;
    char errorBuffer_[CURL_ERROR_SIZE] = {};
};

}  // namespace nvse::weblink

#endif  // NVSE_WEBLINK_TRANSFER_H_
