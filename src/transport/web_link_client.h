// The network client on libWebLink: each post runs on the library's worker thread while the
// calling thread waits for its completion; the answer arrives as a file in the private
// temporary folder, which the client reads and deletes.
#ifndef NVSE_TRANSPORT_WEB_LINK_CLIENT_H_
#define NVSE_TRANSPORT_WEB_LINK_CLIENT_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "WebLink/WebLink.h"
#include "platform/files/mapped_file.h"
#include "settings/log_record_kind.h"
#include "transport/internet_client.h"

namespace nvse {

// What one Send shares with the library's callback. It lives on Send's stack: Send returns only
// after the completion has arrived, or after WLCloseInet has cancelled the request and waited
// for its thread, so no callback can reach it afterwards.
struct SendCompletion {
    std::mutex mutex;
    std::condition_variable signalled;  // the event: set once, by the completion
    bool isSignalled = false;
    std::string* responseFilePath = nullptr;  // the client's; set from a successful completion
    std::int32_t status = 0;
    std::uint64_t progress = 0;  // bytes sent, as last reported
    // Not in the event's words but worth keeping: when the last bytes moved, whether the
    // answer was cut, and libcurl's own words for a failure.
    std::chrono::steady_clock::time_point lastProgressAt = std::chrono::steady_clock::now();
    bool answerCut = false;
    std::string detail;
    // A mapped payload whose pages are given back as they are sent (null for other posts).
    platform::MappedFile* sentPages = nullptr;
};

class WebLinkClient final : public InternetClient {
  public:
    explicit WebLinkClient(UploadDataHandler* handler);
    ~WebLinkClient() override;
    WebLinkClient(const WebLinkClient&) = delete;
    WebLinkClient& operator=(const WebLinkClient&) = delete;

    int CheckConnection(const char* url, double browserVersion, std::uint32_t osMajor,
                        std::uint32_t osMinor) override;
    int Open(const char* url) override;
    int SetReportId(std::int32_t reportId) override;
    int Send(const std::string& header, const void* data, std::uint64_t length) override;
    // Posts a mapped file, whose pages are given back as they go out.
    int SendMapped(const std::string& header, platform::MappedFile& file);
    int SendFile(const std::string& header, const std::string& path, std::uint64_t length) override;
    int GetResponse(std::string& text) override;
    void Close() override;
    int PrepareSession() override;

    int Initialize();
    int ReadResponseFile(std::string& text);
    int RemoveResponseFile();

    // The library's callback; record->context is the SendCompletion of the running Send.
    static std::int32_t OnWebLinkEvent(std::int32_t kind, const WLEventRecord* record);

  private:
    int Post(const std::string& header, const void* data, std::uint64_t length,
             platform::MappedFile* sentPages);
    // Waits until the completion is signalled or the transfer shows no sign of life for the
    // time-out; false on time-out.
    static bool WaitForCompletion(SendCompletion& completion, int timeoutMs);
    std::string Target() const;
    int Finish(const SendCompletion& completion);
    int Fail(std::int32_t status, const std::string& detail);
    // Cancels whatever still runs on the session and closes it; later posts fail.
    void AbandonSession();
    bool IsOurResponseFile(const std::string& path) const;
    void LogExchange(std::string_view text, LOG_RECORD_KIND kind) const;

    std::string responseFilePath_;
    int initialized_ = 0;
    WLHandle session_ = 0;
    WLHandle request_ = 0;
    std::int32_t reportId_ = 0;
    std::string responseFolder_;
};

}  // namespace nvse

#endif  // NVSE_TRANSPORT_WEB_LINK_CLIENT_H_
