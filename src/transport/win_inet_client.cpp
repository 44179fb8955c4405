#include "transport/win_inet_client.h"

#include <algorithm>
#include <cstdio>

#include "common/network_state.h"
#include "notice/notifier.h"
#include "platform/files/read_only_file.h"
#include "transport/network_limits.h"
#include "transport/upload_data_handler.h"
#include "transport/url_credentials.h"

namespace nvse {
namespace {

using platform::HttpOutcome;

// The connection check against the collection URL waits no longer than this.
constexpr int kConnectionCheckLimitMs = 5000;
constexpr std::size_t kResponsePiece = 1024;

}  // namespace

WinInetClient::WinInetClient(UploadDataHandler* handler) : InternetClient(handler) {}

WinInetClient::~WinInetClient() {
    Close();
}

// A user name and password in the URL go to the server as basic authentication, as the
// WebLink client sends them (the flow never lets them go over plain HTTP).
int WinInetClient::Open(const char* url) {
    ParseUrl(url);
    if (OpenHttpConnection(server_, port_) == 0) {
        return 0;
    }
    UrlCredentials credentials = CredentialsOf(url_);
    if (credentials.present) {
        connection_->SetServerCredentials(std::move(credentials.user),
                                          std::move(credentials.password));
    }
    return OpenHttpRequest(server_, object_, secure_);
}

int WinInetClient::OpenHttpConnection(const std::string& server, std::uint16_t port) {
    CloseHttpRequest();
    CloseHttpConnection();
    auto connection =
        std::make_unique<platform::HttpConnection>(session_, server, port, secure_ != 0);
    if (!connection->IsValid()) {
        return 0;
    }
    connection_ = std::move(connection);
    return 1;
}

void WinInetClient::CloseHttpConnection() {
    connection_.reset();
}

// The server name goes with the request as its referrer. The secure flag is the connection's.
int WinInetClient::OpenHttpRequest(const std::string& server, const std::string& object,
                                   int /*secure*/) {
    if (!connection_) {
        return 0;
    }
    auto request = std::make_unique<platform::HttpRequest>(*connection_, object, server);
    if (!request->IsValid()) {
        return 0;
    }
    request_ = std::move(request);
    return 1;
}

void WinInetClient::CloseHttpRequest() {
    request_.reset();
}

int WinInetClient::PrepareSession() {
    const int timeoutMs = NetworkTimeoutMs();
    session_.SetTimeouts({timeoutMs, timeoutMs, timeoutMs});
    return 1;
}

int WinInetClient::CheckConnection(const char* /*url*/, double browserVersion,
                                   std::uint32_t osMajor, std::uint32_t osMinor) {
    bool connected = true;
    if (browserVersion >= 5.0 || osMajor > 4 || (osMajor == 4 && osMinor == 90)) {
        connected = common::IsNetworkAlive();
    } else if (osMajor == 4 && browserVersion >= 4.0) {
        connected = common::IsNetworkAlive();
    } else if (osMajor == 4 && browserVersion == 3.0) {
        // The URL given here is the one Open parsed into server and port.
        connected = common::CanConnect(server_, port_,
                                       std::min(kConnectionCheckLimitMs, NetworkTimeoutMs()));
    } else {
        return 1;
    }
    if (connected) {
        return 1;
    }
    return common::AttemptConnect() == 0 ? 1 : 0;
}

int WinInetClient::SetReportId(std::int32_t reportId) {
    CloseHttpRequest();
    char query[32];
    std::snprintf(query, sizeof query, "?reportid=%d", reportId);
    return OpenHttpRequest(server_, object_ + query, secure_);
}

int WinInetClient::Send(const std::string& header, const void* data, std::uint64_t length) {
    platform::MemoryBodySource body(data, length);
    return SendBody(header, body, length);
}

int WinInetClient::SendFile(const std::string& header, const std::string& path,
                            std::uint64_t length) {
    platform::ReadOnlyFile file;
    std::string why;
    if (!file.Open(path, &why) || file.Size() < length) {
        CurrentNotifier().ShowMessage(
            "The payload archive cannot be read; the payload was not sent. " +
                (why.empty() ? "It is shorter than expected: " + path : why),
            MessageIcon::kError);
        return 0;
    }
    platform::FileBodySource body(file);
    return SendBody(header, body, length);
}

// Posts the body and reads the status. Cancel stops the upload, or the wait for the answer, at
// once; the request then counts as started (non-zero) without an answer. A proxy that wants
// credentials gets one more pass with what the user gives; a second refusal fails like any
// status other than 200.
int WinInetClient::SendBody(const std::string& header, platform::HttpBodySource& body,
                            std::uint64_t length) {
    if (!request_) {
        return 0;
    }
    request_->AddHeaders(header);
    HttpOutcome outcome = Post(body, length);
    if (outcome == HttpOutcome::kCancelled) {
        return 1;
    }
    if (NeedsProxyRetry()) {
        outcome = Post(body, length);
        if (outcome == HttpOutcome::kCancelled) {
            return 1;
        }
    }
    const std::string& statusText = request_->StatusText();
    LogExchange(statusText.empty() ? std::to_string(request_->StatusCode()) : statusText,
                LOG_REQUEST_STATUS);
    return request_->StatusCode() == 200 ? 1 : 0;
}

HttpOutcome WinInetClient::Post(platform::HttpBodySource& body, std::uint64_t length) {
    UploadDataHandler* const progress = handler();
    const auto onPiece = [progress](std::uint64_t bytes) {
        return progress == nullptr ||
               progress->OnTransferProgress(bytes) != SEND_ERROR_UI_DONT_SEND;
    };
    const auto onAnswerWait = [progress] {
        return progress == nullptr || progress->OnAnswerWait() != SEND_ERROR_UI_DONT_SEND;
    };
    const HttpOutcome outcome = request_->Send(body, length, onPiece, onAnswerWait);
    if (outcome == HttpOutcome::kFailed) {
        throw InternetException(request_->ErrorText());
    }
    return outcome;
}

bool WinInetClient::NeedsProxyRetry() {
    if (!request_ || !request_->ProxyAuthenticationRequired()) {
        return false;
    }
    std::string user;
    std::string password;
    if (!CurrentNotifier().AskProxyCredentials(request_->ProxyName(), &user, &password)) {
        return false;
    }
    session_.SetProxyCredentials(std::move(user), std::move(password));
    return true;
}

int WinInetClient::GetResponse(std::string& text) {
    if (!request_) {
        return 1;
    }
    LogExchange(request_->RawHeaders(), LOG_RESPONSE_HTTP_HEADER);
    char piece[kResponsePiece];
    for (std::size_t count = request_->ReadBody(piece, sizeof piece); count > 0;
         count = request_->ReadBody(piece, sizeof piece)) {
        text.append(piece, count);
    }
    if (request_->BodyWasCut()) {
        LogExchange(AnswerCutText(platform::kHttpResponseLimit), LOG_MESSAGE);
    }
    return 1;
}

void WinInetClient::Close() {
    CloseHttpRequest();
    CloseHttpConnection();
    session_.Close();
}

void WinInetClient::LogExchange(std::string_view text, LOG_RECORD_KIND kind) const {
    if (UploadDataHandler* const target = handler()) {
        target->LogExchange(text, kind);
    }
}

}  // namespace nvse
