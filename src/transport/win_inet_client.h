// The network client on the system's HTTP layer: a session, a connection to the collection
// server and a POST request; the body goes out in 4096-byte pieces with a progress report after
// each, and network failures come out as InternetException.
#ifndef NVSE_TRANSPORT_WIN_INET_CLIENT_H_
#define NVSE_TRANSPORT_WIN_INET_CLIENT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/net/http_client.h"
#include "settings/log_record_kind.h"
#include "transport/internet_client.h"

namespace nvse {

class WinInetClient final : public InternetClient {
  public:
    explicit WinInetClient(UploadDataHandler* handler);
    ~WinInetClient() override;
    WinInetClient(const WinInetClient&) = delete;
    WinInetClient& operator=(const WinInetClient&) = delete;

    int CheckConnection(const char* url, double browserVersion, std::uint32_t osMajor,
                        std::uint32_t osMinor) override;
    int Open(const char* url) override;
    int SetReportId(std::int32_t reportId) override;
    int Send(const std::string& header, const void* data, std::uint64_t length) override;
    int SendFile(const std::string& header, const std::string& path, std::uint64_t length) override;
    int GetResponse(std::string& text) override;
    void Close() override;
    int PrepareSession() override;

    // A proxy refused the request for want of credentials: asks for them and says whether to
    // send the request once more.
    bool NeedsProxyRetry();
    int OpenHttpConnection(const std::string& server, std::uint16_t port);
    void CloseHttpConnection();
    int OpenHttpRequest(const std::string& server, const std::string& object, int secure);
    void CloseHttpRequest();

  private:
    int SendBody(const std::string& header, platform::HttpBodySource& body, std::uint64_t length);
    // One pass of the request; throws InternetException when no answer came.
    platform::HttpOutcome Post(platform::HttpBodySource& body, std::uint64_t length);
    void LogExchange(std::string_view text, LOG_RECORD_KIND kind) const;

    std::unique_ptr<platform::HttpConnection> connection_;
    std::unique_ptr<platform::HttpRequest> request_;
    platform::HttpSession session_;
};

}  // namespace nvse

#endif  // NVSE_TRANSPORT_WIN_INET_CLIENT_H_
