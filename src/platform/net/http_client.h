// HTTP(S) POST over libcurl in three layers, as the library's own network client uses them: a
// session (time-outs, proxy credentials), a connection to one server (requests made from it
// share its TCP and TLS connections) and a request (one object on the server, posted once or,
// after a proxy asked for credentials, once more).
//
// Proxies come from the environment (http_proxy, https_proxy, no_proxy, all_proxy). TLS peer and
// host name checks are always on; the trusted authorities are the system's, or the PEM file
// that the environment variable NVSE_CA_BUNDLE names (test set-ups with their own authority).
#ifndef NVSE_PLATFORM_NET_HTTP_CLIENT_H_
#define NVSE_PLATFORM_NET_HTTP_CLIENT_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/read_only_file.h"

namespace nvse::platform {

// The body goes out in pieces of this size; the piece hook runs after each.
inline constexpr std::size_t kHttpBodyPiece = 4096;
// The most of an answer's body that is kept; the rest is not read.
inline constexpr std::size_t kHttpResponseLimit = 1024 * 1024;

// Where a request's body comes from.
class HttpBodySource {
  public:
    virtual ~HttpBodySource() = default;
    // Copies up to size bytes into buffer: the count, 0 at the end, -1 on a read error.
    virtual std::int64_t Read(char* buffer, std::size_t size) = 0;
    // Goes back to the first byte, for a request that has to be sent again.
    virtual bool Rewind() = 0;
};

// A body that is already in memory.
class MemoryBodySource final : public HttpBodySource {
  public:
    MemoryBodySource(const void* data, std::uint64_t length);
    std::int64_t Read(char* buffer, std::size_t size) override;
    bool Rewind() override;

  private:
    const char* data_;
    std::uint64_t length_;
    std::uint64_t position_ = 0;
};

// A body read from an open file, from its first byte.
class FileBodySource final : public HttpBodySource {
  public:
    explicit FileBodySource(ReadOnlyFile& file) : file_(file) {}
    std::int64_t Read(char* buffer, std::size_t size) override { return file_.Read(buffer, size); }
    bool Rewind() override { return file_.Rewind(); }

  private:
    ReadOnlyFile& file_;
};

// The slowest answer that is read to its end: once the request is out, every period of
// receiveMs must bring at least this many answer bytes per second, or the post fails. (A server
// that drips its answer a byte at a time would otherwise hold a send for as long as it likes.)
inline constexpr int kHttpSlowestAnswerBytesPerSecond = 64;

struct HttpTimeouts {
    int connectMs = 30000;
    int sendMs = 30000;     // longest stall while the request goes out
    int receiveMs = 30000;  // longest stall while waiting for and reading the answer, and the
                            // period of the slowest-answer bound
};

class HttpSession {
  public:
    HttpSession() = default;
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    void SetTimeouts(const HttpTimeouts& timeouts) { timeouts_ = timeouts; }
    const HttpTimeouts& timeouts() const { return timeouts_; }

    // Credentials for a proxy that asks for them; kept in memory only, wiped by Close.
    void SetProxyCredentials(std::string user, std::string password);
    bool HasProxyCredentials() const { return !proxyUser_.empty(); }
    const std::string& proxyUser() const { return proxyUser_; }
    const std::string& proxyPassword() const { return proxyPassword_; }
    // The authentication schemes the proxy offered (libcurl's CURLAUTH bits; 0: not known).
    void SetProxyAuthSchemes(unsigned long schemes) { proxyAuthSchemes_ = schemes; }
    unsigned long proxyAuthSchemes() const { return proxyAuthSchemes_; }

    void Close();

  private:
    HttpTimeouts timeouts_;
    std::string proxyUser_;
    std::string proxyPassword_;
    unsigned long proxyAuthSchemes_ = 0;
};

class HttpConnection {
  public:
    // A connection to server:port; check IsValid (an empty server gives none).
    HttpConnection(HttpSession& session, std::string server, std::uint16_t port, bool secure);
    ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    bool IsValid() const;
    HttpSession& session() const { return session_; }
    // scheme://server:port (IPv6 addresses in brackets).
    std::string Origin() const;
    bool secure() const { return secure_; }
    const std::string& server() const { return server_; }
    // Basic authentication with the server for every request made from this connection; an
    // empty user sends none.
    void SetServerCredentials(std::string user, std::string password);

  private:
    friend class HttpRequest;
    struct Share;

    HttpSession& session_;
    std::string server_;
    std::uint16_t port_;
    bool secure_;
    std::string user_;
    std::string password_;
    std::unique_ptr<Share> share_;
};

enum class HttpOutcome {
    kCompleted,  // an answer came (any status; see StatusCode)
    kCancelled,  // the piece hook asked to stop
    kFailed,     // no answer: see ErrorCode and ErrorText
};

class HttpRequest {
  public:
    // Called with the number of new body bytes after each piece; false cancels at once.
    using PieceHook = std::function<bool(std::uint64_t bytes)>;
    // Called again and again once the body is out, while the answer is awaited and read;
    // false cancels at once.
    using AnswerWaitHook = std::function<bool()>;

    // A POST of object (path and query) on the connection, which must outlive the request.
    HttpRequest(HttpConnection& connection, std::string object, std::string referrer);
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    bool IsValid() const;
    const std::string& url() const { return url_; }

    // Adds the "Name: value" lines of a CR LF separated block whose names are not yet present.
    // A Content-Length line is left out: the length given to Send is what goes out.
    void AddHeaders(std::string_view block);
    std::vector<std::string> headers() const { return headers_; }

    // Posts length bytes taken from body, in pieces of kHttpBodyPiece bytes, and receives the
    // answer (its body kept up to kHttpResponseLimit bytes). A request may be sent again (the
    // body is rewound); bytes already reported to a hook are not reported again. An answer
    // slower than kHttpSlowestAnswerBytesPerSecond fails the post.
    HttpOutcome Send(HttpBodySource& body, std::uint64_t length, const PieceHook& onPiece,
                     const AnswerWaitHook& onAnswerWait = {});

    // Of the last answer (a proxy's refusal of a tunnel counts as its answer).
    int StatusCode() const { return statusCode_; }
    const std::string& StatusText() const { return statusText_; }
    // The answer's header lines, CR LF separated, starting with its status line.
    const std::string& RawHeaders() const { return rawHeaders_; }
    // The proxy asked for credentials (status 407).
    bool ProxyAuthenticationRequired() const { return statusCode_ == 407; }
    // The proxy the environment names for this request (without credentials), or "".
    std::string ProxyName() const;

    // Of a failed Send.
    int ErrorCode() const { return errorCode_; }
    const std::string& ErrorText() const { return errorText_; }

    // Reads the kept answer body from its start: the count copied, 0 at the end.
    std::size_t ReadBody(char* buffer, std::size_t size);
    // The answer was longer than kHttpResponseLimit and was cut there.
    bool BodyWasCut() const { return bodyCut_; }

  private:
    struct Transfer;

    // libcurl's callbacks; context is the running Transfer.
    static std::size_t ReadBodyPieces(char* buffer, std::size_t size, std::size_t count,
                                      void* context);
    static int RewindBody(void* context, std::int64_t offset, int origin);
    static int OnProgress(void* context, std::int64_t downTotal, std::int64_t downNow,
                          std::int64_t upTotal, std::int64_t upNow);
    static std::size_t OnHeaderLine(char* data, std::size_t size, std::size_t count, void* context);
    static std::size_t OnBodyData(char* data, std::size_t size, std::size_t count, void* context);

    void ResetAnswer();
    bool Configure(Transfer& transfer, std::uint64_t length);
    HttpOutcome Finish(int code, const Transfer& transfer);
    bool ReportPiece(const Transfer& transfer);
    static bool AnswerTooSlow(Transfer& transfer, std::int64_t downNow);
    void KeepHeaderLine(std::string_view line);
    bool KeepBody(std::string_view data);

    HttpConnection& connection_;
    std::string url_;
    std::string referrer_;
    std::vector<std::string> headers_;
    void* easy_ = nullptr;
    char errorBuffer_[256] = {};

    std::uint64_t reportedBytes_ = 0;
    int statusCode_ = 0;
    std::string statusText_;
    std::string rawHeaders_;
    std::string body_;
    std::size_t bodyReadPosition_ = 0;
    bool bodyCut_ = false;
    int errorCode_ = 0;
    std::string errorText_;
};

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_NET_HTTP_CLIENT_H_
