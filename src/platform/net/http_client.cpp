#include "platform/net/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "common/tls_policy.h"
#include "platform/process/idle_hook.h"

namespace nvse::platform {
namespace {

static_assert(std::is_same_v<curl_off_t, std::int64_t>, "seek offsets are 64-bit");

constexpr std::size_t kRawHeadersLimit = 64 * 1024;
// libcurl takes the body in buffers of this size (many 4096-byte pieces each), which keeps the
// number of socket writes of a large upload down.
constexpr long kUploadBufferBytes = 512L * 1024L;

CURL* Easy(void* handle) {
    return static_cast<CURL*>(handle);
}

// Runs the transfer on this thread. With the host's idle callback it goes through a multi
// handle that waits for the sockets at most a slice at a time, so that the callback runs every
// few tens of milliseconds (the easy interface only comes back about once a second).
CURLcode Perform(CURL* easy) {
    if (!HasIdleCallback()) {
        return curl_easy_perform(easy);
    }
    CURLM* multi = curl_multi_init();
    if (multi == nullptr) {
        return curl_easy_perform(easy);
    }
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
        curl_multi_cleanup(multi);
        return curl_easy_perform(easy);
    }
    CURLcode result = CURLE_OK;
    int running = 1;
    while (running != 0) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_OUT_OF_MEMORY;
            break;
        }
        if (running == 0) {
            break;
        }
        curl_multi_poll(multi, nullptr, 0, kIdleSliceMs, nullptr);
        RunIdleCallback();
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
            result = message->data.result;
        }
    }
    curl_multi_remove_handle(multi, easy);
    curl_multi_cleanup(multi);
    return result;
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

std::string_view HeaderName(std::string_view line) {
    const std::size_t colon = line.find(':');
    return Trim(colon == std::string_view::npos ? line : line.substr(0, colon));
}

// Stall limit in whole seconds (libcurl's low-speed window), at least one.
long StallSeconds(const HttpTimeouts& timeouts) {
    const int longest = std::max(timeouts.sendMs, timeouts.receiveMs);
    return std::max(1L, (static_cast<long>(longest) + 999) / 1000);
}

// Keeps libcurl's list of header lines for one transfer.
class HeaderList {
  public:
    HeaderList() = default;
    ~HeaderList() { curl_slist_free_all(list_); }
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;

    bool Append(const std::string& line) {
        curl_slist* extended = curl_slist_append(list_, line.c_str());
        if (extended == nullptr) {
            return false;
        }
        list_ = extended;
        return true;
    }
    curl_slist* get() const { return list_; }

  private:
    curl_slist* list_ = nullptr;
};

// "scheme://user:password@host:port" -> "scheme://host:port".
std::string WithoutCredentials(std::string proxy) {
    const std::size_t schemeEnd = proxy.find("://");
    const std::size_t hostStart = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
    const std::size_t at = proxy.find('@', hostStart);
    if (at != std::string::npos) {
        proxy.erase(hostStart, at + 1 - hostStart);
    }
    return proxy;
}

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

bool ConfigureBody(CURL* easy, void* transfer, std::uint64_t length, curl_read_callback read,
                   curl_seek_callback seek) {
    return curl_easy_setopt(easy, CURLOPT_POST, 1L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferBytes) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(length)) ==
               CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_READFUNCTION, read) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_READDATA, transfer) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, seek) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_SEEKDATA, transfer) == CURLE_OK;
}

bool ConfigureAnswer(CURL* easy, void* transfer, curl_write_callback header,
                     curl_write_callback body) {
    return curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, header) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, body) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer) == CURLE_OK;
}

// Time-outs bound the connection set-up and any stall, never the whole transfer: a large upload
// over a slow but working link must not be cut off. The stall watch has libcurl's low-speed
// limit behind it.
bool ConfigureTimeouts(CURL* easy, void* transfer, const HttpTimeouts& timeouts,
                       curl_xferinfo_callback stallWatch) {
    return curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                            static_cast<long>(timeouts.connectMs)) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, stallWatch) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_XFERINFODATA, transfer) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, StallSeconds(timeouts)) == CURLE_OK;
}

// Basic authentication with the server when a user is given.
bool ConfigureServerCredentials(CURL* easy, const std::string& user, const std::string& password) {
    if (user.empty()) {
        return true;
    }
    return curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC)) ==
               CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_USERNAME, user.c_str()) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_PASSWORD, password.c_str()) == CURLE_OK;
}

// The session's proxy credentials, with the schemes the proxy offered when they are known.
bool ConfigureProxyCredentials(CURL* easy, const HttpSession& session) {
    if (!session.HasProxyCredentials()) {
        return true;
    }
    const unsigned long schemes =
        session.proxyAuthSchemes() != 0 ? session.proxyAuthSchemes() : CURLAUTH_ANY;
    return curl_easy_setopt(easy, CURLOPT_PROXYAUTH, schemes) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, session.proxyUser().c_str()) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, session.proxyPassword().c_str()) ==
               CURLE_OK;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// MemoryBodySource

MemoryBodySource::MemoryBodySource(const void* data, std::uint64_t length)
    : data_(static_cast<const char*>(data)), length_(data == nullptr ? 0 : length) {}

std::int64_t MemoryBodySource::Read(char* buffer, std::size_t size) {
    const std::uint64_t count = std::min<std::uint64_t>(size, length_ - position_);
    if (count > 0) {
        std::memcpy(buffer, data_ + position_, count);
    }
    position_ += count;
    return static_cast<std::int64_t>(count);
}

bool MemoryBodySource::Rewind() {
    position_ = 0;
    return true;
}

// ---------------------------------------------------------------------------------------------
// HttpSession

HttpSession::~HttpSession() {
    Close();
}

void HttpSession::SetProxyCredentials(std::string user, std::string password) {
    Close();
    proxyUser_ = std::move(user);
    proxyPassword_ = std::move(password);
}

void HttpSession::Close() {
    // Overwrite the secret before its memory is given back.
    std::fill(proxyPassword_.begin(), proxyPassword_.end(), '\0');
    proxyPassword_.clear();
    proxyUser_.clear();
    proxyAuthSchemes_ = 0;
}

// ---------------------------------------------------------------------------------------------
// HttpConnection

// The connection cache, name lookups and TLS sessions shared by the requests of one connection.
struct HttpConnection::Share {
    Share() : handle(curl_share_init()) {
        if (handle == nullptr) {
            return;
        }
        for (const curl_lock_data data :
             {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION}) {
            curl_share_setopt(handle, CURLSHOPT_SHARE, data);
        }
    }
    ~Share() {
        if (handle != nullptr) {
            curl_share_cleanup(handle);
        }
    }
    Share(const Share&) = delete;
    Share& operator=(const Share&) = delete;

    CURLSH* handle;
};

HttpConnection::HttpConnection(HttpSession& session, std::string server, std::uint16_t port,
                               bool secure)
    : session_(session), server_(std::move(server)), port_(port), secure_(secure) {
    if (!server_.empty() && port_ != 0) {
        share_ = std::make_unique<Share>();
    }
}

HttpConnection::~HttpConnection() = default;

bool HttpConnection::IsValid() const {
    return share_ != nullptr && share_->handle != nullptr;
}

void HttpConnection::SetServerCredentials(std::string user, std::string password) {
    user_ = std::move(user);
    password_ = std::move(password);
}

std::string HttpConnection::Origin() const {
    const bool ipv6 = server_.find(':') != std::string::npos;
    return std::string(secure_ ? "https://" : "http://") + (ipv6 ? "[" + server_ + "]" : server_) +
           ":" + std::to_string(port_);
}

// ---------------------------------------------------------------------------------------------
// HttpRequest

struct HttpRequest::Transfer {
    HttpRequest* request = nullptr;
    HttpBodySource* body = nullptr;
    const PieceHook* hook = nullptr;
    const AnswerWaitHook* answerWait = nullptr;
    std::uint64_t length = 0;
    std::uint64_t sent = 0;
    bool cancelled = false;
    bool bodyUnreadable = false;
    // Stall watch: the byte counts last seen and when they last moved.
    std::int64_t stallLimitMs = 0;
    std::int64_t movedBytes = -1;
    std::chrono::steady_clock::time_point movedAt = std::chrono::steady_clock::now();
    bool stalled = false;
    // Slowest-answer bound: the period now running, since the body went out.
    std::int64_t answerPeriodMs = 0;
    bool answerPeriodStarted = false;
    std::int64_t answerPeriodBytes = 0;
    std::chrono::steady_clock::time_point answerPeriodStart;
    bool answerTooSlow = false;
};

// Hands libcurl the next pieces of the body and runs the hook after each one.
std::size_t HttpRequest::ReadBodyPieces(char* buffer, std::size_t size, std::size_t count,
                                        void* context) {
    auto& transfer = *static_cast<Transfer*>(context);
    const std::size_t room = size * count;
    std::size_t filled = 0;
    while (filled < room && transfer.sent < transfer.length) {
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(
            {kHttpBodyPiece, room - filled, transfer.length - transfer.sent}));
        const std::int64_t got = transfer.body->Read(buffer + filled, wanted);
        if (got <= 0) {
            transfer.bodyUnreadable = true;
            return CURL_READFUNC_ABORT;
        }
        filled += static_cast<std::size_t>(got);
        transfer.sent += static_cast<std::uint64_t>(got);
        if (!transfer.request->ReportPiece(transfer)) {
            transfer.cancelled = true;
            return CURL_READFUNC_ABORT;
        }
    }
    return filled;
}

int HttpRequest::RewindBody(void* context, std::int64_t offset, int origin) {
    auto& transfer = *static_cast<Transfer*>(context);
    if (offset != 0 || origin != SEEK_SET || !transfer.body->Rewind()) {
        return CURL_SEEKFUNC_CANTSEEK;
    }
    transfer.sent = 0;
    transfer.answerPeriodStarted = false;
    return CURL_SEEKFUNC_OK;
}

// Ends a transfer in which no byte has moved, in either direction, for the stall limit. (The
// low-speed limit of libcurl averages over several seconds, which would stretch a short limit.)
int HttpRequest::OnProgress(void* context, std::int64_t /*downTotal*/, std::int64_t downNow,
                            std::int64_t /*upTotal*/, std::int64_t upNow) {
    auto& transfer = *static_cast<Transfer*>(context);
    if (transfer.sent >= transfer.length) {
        // The body is out: from here on the answer is awaited and read.
        if (*transfer.answerWait && !(*transfer.answerWait)()) {
            transfer.cancelled = true;
            return 1;
        }
        if (AnswerTooSlow(transfer, downNow)) {
            transfer.answerTooSlow = true;
            return 1;
        }
    }
    const auto now = std::chrono::steady_clock::now();
    const std::int64_t moved = downNow + upNow;
    if (moved != transfer.movedBytes) {
        transfer.movedBytes = moved;
        transfer.movedAt = now;
        return 0;
    }
    const auto still =
        std::chrono::duration_cast<std::chrono::milliseconds>(now - transfer.movedAt).count();
    if (still < transfer.stallLimitMs) {
        return 0;
    }
    transfer.stalled = true;
    return 1;
}

// Each period of the answer must bring its share of bytes; a period starts when the body is out
// and again after every period that brought enough.
bool HttpRequest::AnswerTooSlow(Transfer& transfer, std::int64_t downNow) {
    const auto now = std::chrono::steady_clock::now();
    if (!transfer.answerPeriodStarted) {
        transfer.answerPeriodStarted = true;
        transfer.answerPeriodStart = now;
        transfer.answerPeriodBytes = downNow;
        return false;
    }
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(now - transfer.answerPeriodStart)
            .count();
    if (elapsed < transfer.answerPeriodMs) {
        return false;
    }
    const std::int64_t wanted = kHttpSlowestAnswerBytesPerSecond * elapsed / 1000;
    if (downNow - transfer.answerPeriodBytes < wanted) {
        return true;
    }
    transfer.answerPeriodStart = now;
    transfer.answerPeriodBytes = downNow;
    return false;
}

std::size_t HttpRequest::OnHeaderLine(char* data, std::size_t size, std::size_t count,
                                      void* context) {
    auto& transfer = *static_cast<Transfer*>(context);
    transfer.request->KeepHeaderLine(std::string_view(data, size * count));
    return size * count;
}

std::size_t HttpRequest::OnBodyData(char* data, std::size_t size, std::size_t count,
                                    void* context) {
    auto& transfer = *static_cast<Transfer*>(context);
    return transfer.request->KeepBody(std::string_view(data, size * count)) ? size * count : 0;
}

HttpRequest::HttpRequest(HttpConnection& connection, std::string object, std::string referrer)
    : connection_(connection), url_(connection.Origin() + object), referrer_(std::move(referrer)) {
    if (connection_.IsValid()) {
        easy_ = curl_easy_init();
    }
}

HttpRequest::~HttpRequest() {
    if (easy_ != nullptr) {
        curl_easy_cleanup(Easy(easy_));
    }
}

bool HttpRequest::IsValid() const {
    return easy_ != nullptr;
}

void HttpRequest::AddHeaders(std::string_view block) {
    while (!block.empty()) {
        const std::size_t end = block.find('\n');
        const std::string_view line = Trim(block.substr(0, end));
        block = end == std::string_view::npos ? std::string_view() : block.substr(end + 1);
        const std::string_view name = HeaderName(line);
        if (line.empty() || name.empty() || EqualsIgnoringCase(name, "Content-Length")) {
            continue;
        }
        const bool present = std::any_of(
            headers_.begin(), headers_.end(),
            [&](const std::string& h) { return EqualsIgnoringCase(HeaderName(h), name); });
        if (!present) {
            headers_.emplace_back(line);
        }
    }
}

std::string HttpRequest::ProxyName() const {
    const std::vector<const char*> names =
        connection_.secure()
            ? std::vector<const char*>{"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}
            : std::vector<const char*>{"http_proxy", "all_proxy", "ALL_PROXY"};
    for (const char* name : names) {
        if (std::string value = EnvironmentValue(name); !value.empty()) {
            return WithoutCredentials(std::move(value));
        }
    }
    return {};
}

HttpOutcome HttpRequest::Send(HttpBodySource& body, std::uint64_t length, const PieceHook& onPiece,
                              const AnswerWaitHook& onAnswerWait) {
    ResetAnswer();
    if (easy_ == nullptr || !body.Rewind()) {
        errorCode_ = CURLE_FAILED_INIT;
        errorText_ = "The request could not be prepared";
        return HttpOutcome::kFailed;
    }
    Transfer transfer;
    transfer.request = this;
    transfer.body = &body;
    transfer.hook = &onPiece;
    transfer.answerWait = &onAnswerWait;
    transfer.length = length;
    const HttpTimeouts& timeouts = connection_.session().timeouts();
    transfer.stallLimitMs = std::max(timeouts.sendMs, timeouts.receiveMs);
    transfer.answerPeriodMs = timeouts.receiveMs;

    HeaderList lines;
    bool listed = lines.Append("Expect:");
    for (const std::string& line : headers_) {
        listed = listed && lines.Append(line);
    }
    if (!listed || !Configure(transfer, length) ||
        curl_easy_setopt(Easy(easy_), CURLOPT_HTTPHEADER, lines.get()) != CURLE_OK) {
        errorCode_ = CURLE_OUT_OF_MEMORY;
        errorText_ = "The request could not be prepared";
        return HttpOutcome::kFailed;
    }
    const CURLcode code = Perform(Easy(easy_));
    curl_easy_setopt(Easy(easy_), CURLOPT_HTTPHEADER, nullptr);
    return Finish(code, transfer);
}

bool HttpRequest::Configure(Transfer& transfer, std::uint64_t length) {
    CURL* easy = Easy(easy_);
    const HttpSession& session = connection_.session();
    errorBuffer_[0] = '\0';
    const bool ok =
        curl_easy_setopt(easy, CURLOPT_URL, url_.c_str()) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer_) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_SHARE, connection_.share_->handle) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_REFERER, referrer_.c_str()) == CURLE_OK &&
        ConfigureBody(easy, &transfer, length, ReadBodyPieces, RewindBody) &&
        ConfigureAnswer(easy, &transfer, OnHeaderLine, OnBodyData) &&
        ConfigureTimeouts(easy, &transfer, session.timeouts(), OnProgress) &&
        common::ApplyTlsPolicy(easy);
    return ok && ConfigureProxyCredentials(easy, session) &&
           ConfigureServerCredentials(easy, connection_.user_, connection_.password_);
}

HttpOutcome HttpRequest::Finish(int code, const Transfer& transfer) {
    CURL* easy = Easy(easy_);
    long status = 0;
    long connectStatus = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &connectStatus);
    statusCode_ = static_cast<int>(status != 0 ? status : connectStatus);
    if (statusCode_ == 407) {
        long offered = 0;
        if (curl_easy_getinfo(easy, CURLINFO_PROXYAUTH_AVAIL, &offered) == CURLE_OK &&
            offered != 0) {
            connection_.session().SetProxyAuthSchemes(static_cast<unsigned long>(offered));
        }
    }
    if (transfer.cancelled) {
        return HttpOutcome::kCancelled;
    }
    const bool cutOnPurpose = code == CURLE_WRITE_ERROR && bodyCut_;
    // A server or proxy that refuses a request (a proxy wanting credentials, typically) often
    // closes the connection without reading the rest of it, and the reset can cut its own
    // answer short: its status line is the answer that counts.
    const bool refusedThenReset = code == CURLE_RECV_ERROR && statusCode_ >= 400;
    if (code == CURLE_OK || cutOnPurpose || refusedThenReset) {
        return HttpOutcome::kCompleted;
    }
    errorCode_ = code;
    if (transfer.stalled) {
        errorCode_ = CURLE_OPERATION_TIMEDOUT;
        errorText_ = std::string(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)) +
                     ": nothing moved for " + std::to_string(transfer.stallLimitMs) + " ms";
        return HttpOutcome::kFailed;
    }
    if (transfer.answerTooSlow) {
        errorCode_ = CURLE_OPERATION_TIMEDOUT;
        errorText_ = std::string(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)) +
                     ": the answer came slower than " +
                     std::to_string(kHttpSlowestAnswerBytesPerSecond) + " bytes per second for " +
                     std::to_string(transfer.answerPeriodMs) + " ms";
        return HttpOutcome::kFailed;
    }
    if (transfer.bodyUnreadable) {
        errorText_ = "The data to post could not be read";
        return HttpOutcome::kFailed;
    }
    errorText_ = curl_easy_strerror(static_cast<CURLcode>(code));
    if (errorBuffer_[0] != '\0') {
        errorText_ += std::string(": ") + errorBuffer_;
    }
    return HttpOutcome::kFailed;
}

void HttpRequest::ResetAnswer() {
    statusCode_ = 0;
    statusText_.clear();
    rawHeaders_.clear();
    body_.clear();
    body_.shrink_to_fit();
    bodyReadPosition_ = 0;
    bodyCut_ = false;
    errorCode_ = 0;
    errorText_.clear();
}

bool HttpRequest::ReportPiece(const Transfer& transfer) {
    // After a rewind the same bytes go out again; only bytes beyond those already reported
    // count as new.
    std::uint64_t fresh = 0;
    if (transfer.sent > reportedBytes_) {
        fresh = transfer.sent - reportedBytes_;
        reportedBytes_ = transfer.sent;
    }
    return !*transfer.hook || (*transfer.hook)(fresh);
}

void HttpRequest::KeepHeaderLine(std::string_view line) {
    // Each new status line starts a new answer (an interim 100, a proxy's tunnel answer, an
    // authentication round): only the last one's header lines are kept.
    if (line.rfind("HTTP/", 0) == 0) {
        rawHeaders_.clear();
        body_.clear();
        bodyCut_ = false;
        const std::string_view statusLine = Trim(line.substr(0, line.find('\n')));
        const std::size_t codeStart = statusLine.find(' ');
        const std::size_t textStart =
            codeStart == std::string_view::npos ? codeStart : statusLine.find(' ', codeStart + 1);
        statusText_ = textStart == std::string_view::npos
                          ? std::string()
                          : std::string(Trim(statusLine.substr(textStart + 1)));
    }
    if (rawHeaders_.size() + line.size() <= kRawHeadersLimit) {
        rawHeaders_.append(line);
    }
}

bool HttpRequest::KeepBody(std::string_view data) {
    const std::size_t room = kHttpResponseLimit - body_.size();
    if (data.size() > room) {
        body_.append(data.substr(0, room));
        bodyCut_ = true;
        return false;  // stop reading: the rest of the answer is never taken in
    }
    body_.append(data);
    return true;
}

std::size_t HttpRequest::ReadBody(char* buffer, std::size_t size) {
    const std::size_t count = std::min(size, body_.size() - bodyReadPosition_);
    if (count > 0) {
        std::memcpy(buffer, body_.data() + bodyReadPosition_, count);
    }
    bodyReadPosition_ += count;
    return count;
}

}  // namespace nvse::platform
