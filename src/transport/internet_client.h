// The network client that one exchange uses to post the report and the payload.
#ifndef NVSE_TRANSPORT_INTERNET_CLIENT_H_
#define NVSE_TRANSPORT_INTERNET_CLIENT_H_

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace nvse {

class UploadDataHandler;

// A network failure of the client built on the HTTP library; the send flow catches it.
class InternetException : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class InternetClient {
  public:
    explicit InternetClient(UploadDataHandler* handler) : handler_(handler) {}
    virtual ~InternetClient() = default;

    virtual int CheckConnection(const char* url, double browserVersion, std::uint32_t osMajor,
                                std::uint32_t osMinor) = 0;
    virtual int Open(const char* url) = 0;
    virtual int SetReportId(std::int32_t reportId) = 0;
    virtual int Send(const std::string& header, const void* data, std::uint64_t length) = 0;
    // Posts the first `length` bytes of the file at path, streamed from the file.
    virtual int SendFile(const std::string& header, const std::string& path,
                         std::uint64_t length) = 0;
    virtual int GetResponse(std::string& text) = 0;
    virtual void Close() = 0;
    virtual int PrepareSession() = 0;

  protected:
    // Splits url into its parts; false (fields untouched) for an empty or unparsable URL.
    bool ParseUrl(const char* url);

    UploadDataHandler* handler() const { return handler_; }

    int secure_ = 0;
    std::string server_;
    std::string url_;
    std::string object_;
    std::uint16_t port_ = 0;
    int service_ = 0;

  private:
    UploadDataHandler* handler_;
};

class InternetClientFactory {
  public:
    // The client the InetSession setting names; null when none can be made.
    static std::unique_ptr<InternetClient> CreateClient(UploadDataHandler* handler);
};

}  // namespace nvse

#endif  // NVSE_TRANSPORT_INTERNET_CLIENT_H_
