#include "transport/web_link_client.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

#include "notice/notifier.h"
#include "platform/files/mapped_file.h"
#include "platform/files/paths.h"
#include "platform/files/read_only_file.h"
#include "platform/process/idle_hook.h"
#include "transport/network_limits.h"
#include "transport/upload_data_handler.h"

namespace nvse {
namespace {

constexpr std::size_t kErrorTextSize = 4096;
// The library ends a stalled transfer itself after the time-out, with its reason; its stall
// measure averages over a few seconds, so the wait gives it this much longer, so that its reason,
// not silence, is what the log shows.
constexpr int kCompletionGraceMs = 10000;
constexpr std::size_t kReadPiece = 64 * 1024;

std::string ErrorText(std::int32_t status) {
    char text[kErrorTextSize] = {};
    WLGetErrorString(status, text, static_cast<std::int32_t>(sizeof text));
    text[sizeof text - 1] = '\0';
    return text;
}

// Copies a zero-terminated text out of a fixed field without reading past it.
std::string FieldText(const char* field, std::size_t capacity) {
    return std::string(field, strnlen(field, capacity));
}

void Signal(SendCompletion& completion) {
    completion.isSignalled = true;
    // Notified under the lock: the waiting Send cannot return (and drop the record) before
    // this callback has let go of it.
    completion.signalled.notify_all();
}

}  // namespace

WebLinkClient::WebLinkClient(UploadDataHandler* handler) : InternetClient(handler) {}

WebLinkClient::~WebLinkClient() {
    Close();
}

int WebLinkClient::Initialize() {
    if (initialized_ != 0) {
        return 1;
    }
    const std::int32_t result = WLInitialize(0);
    initialized_ = 1;
    return result == 0 ? 1 : 0;
}

int WebLinkClient::Open(const char* url) {
    ParseUrl(url);
    if (Initialize() == 0) {
        return 0;
    }
    AbandonSession();
    std::uint32_t word = WL_INTERFACE_VERSION;
    session_ = WLOpenInet(&word);
    return session_ != 0 && word == 0 ? 1 : 0;
}

int WebLinkClient::PrepareSession() {
    return 1;
}

int WebLinkClient::CheckConnection(const char* /*url*/, double /*browserVersion*/,
                                   std::uint32_t /*osMajor*/, std::uint32_t /*osMinor*/) {
    Initialize();
    std::int32_t connected = 0;
    std::uint32_t unused = 0;
    const std::int32_t result = WLGetConnectedState(&connected, &unused);
    if (connected != 0) {
        return result == 0 ? 1 : 0;
    }
    if (result == 0) {
        WLConnect(0);
    }
    return 0;
}

int WebLinkClient::SetReportId(std::int32_t reportId) {
    reportId_ = reportId;
    return 1;
}

int WebLinkClient::Send(const std::string& header, const void* data, std::uint64_t length) {
    return Post(header, data, length, nullptr);
}

int WebLinkClient::SendMapped(const std::string& header, platform::MappedFile& file) {
    return Post(header, file.data(), file.size(), &file);
}

int WebLinkClient::Post(const std::string& header, const void* data, std::uint64_t length,
                        platform::MappedFile* sentPages) {
    static const char kNothing[1] = {};
    const int timeoutMs = NetworkTimeoutMs();
    // An answer of an earlier post that nobody read is not kept.
    RemoveResponseFile();
    SendCompletion completion;
    completion.responseFilePath = &responseFilePath_;
    completion.sentPages = sentPages;
    responseFolder_ = platform::PrivateTempFolder();

    const std::string target = Target();
    std::int32_t status = 0;
    request_ = WLSendDataRequest(&status, session_, target.c_str(),
                                 data != nullptr ? data : kNothing, length, responseFolder_.c_str(),
                                 &WebLinkClient::OnWebLinkEvent, &completion);
    if (status != 0) {
        return Fail(status, "");
    }
    if (const std::int32_t result =
            WLSetHTTPInfo(request_, 0, 1, 0, header.c_str(), 0, timeoutMs)) {
        return Fail(result, "");
    }
    if (const std::int32_t result = WLSetSSLInfo(request_, 2)) {
        return Fail(result, "");
    }
    WLInitiate(session_, request_, 0, 0);

    if (!WaitForCompletion(completion, timeoutMs + kCompletionGraceMs)) {
        // The request may still run: cancel it and wait for its thread before the record on
        // this stack goes away.
        AbandonSession();
        return 0;
    }
    return Finish(completion);
}

// The URL, with the report ID as query once there is one.
std::string WebLinkClient::Target() const {
    if (reportId_ == 0) {
        return url_;
    }
    char query[32];
    std::snprintf(query, sizeof query, "?reportid=%d", reportId_);
    return url_ + query;
}

// After the completion: its failure logged, or the progress reported once.
int WebLinkClient::Finish(const SendCompletion& completion) {
    if (completion.status != 0) {
        return Fail(completion.status, completion.detail);
    }
    if (completion.answerCut) {
        LogExchange(AnswerCutText(WL_RESPONSE_LIMIT), LOG_MESSAGE);
    }
    if (completion.progress != 0 && handler() != nullptr) {
        handler()->OnTransferProgress(completion.progress);
    }
    return 1;
}

bool WebLinkClient::WaitForCompletion(SendCompletion& completion, int timeoutMs) {
    const auto limit = std::chrono::milliseconds(timeoutMs);
    std::unique_lock lock(completion.mutex);
    while (!completion.isSignalled) {
        // A transfer that still moves bytes is not given up: a large upload over a slow link may
        // take far longer than the time-out.
        const auto deadline = completion.lastProgressAt + limit;
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        if (!platform::HasIdleCallback()) {
            completion.signalled.wait_until(lock, deadline);
            continue;
        }
        // With a host's idle callback the wait goes in slices; the callback runs unlocked, so
        // that the completion can come meanwhile.
        const auto sliceEnd =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(platform::kIdleSliceMs);
        completion.signalled.wait_until(lock, std::min(deadline, sliceEnd));
        if (!completion.isSignalled) {
            lock.unlock();
            platform::RunIdleCallback();
            lock.lock();
        }
    }
    return true;
}

std::int32_t WebLinkClient::OnWebLinkEvent(std::int32_t kind, const WLEventRecord* record) {
    if (record == nullptr || record->context == nullptr) {
        return 0;
    }
    auto& completion = *static_cast<SendCompletion*>(record->context);
    const std::lock_guard lock(completion.mutex);
    try {
        completion.status = 0;
        if (kind == WL_EVENT_PROGRESS) {
            if (record->data.progress.kind == WL_PROGRESS_BYTES_SENT) {
                completion.progress = record->data.progress.amount;
                completion.lastProgressAt = std::chrono::steady_clock::now();
                if (completion.sentPages != nullptr) {
                    completion.sentPages->DropPagesBefore(completion.progress);
                }
            }
            return 0;
        }
        const WLCompletionData& data = record->data.completion;
        if (record->error == 0) {
            *completion.responseFilePath = FieldText(data.path, sizeof data.path);
            completion.answerCut = (data.flags & WL_COMPLETION_TRUNCATED) != 0;
        } else {
            completion.status = record->error;
            completion.detail = FieldText(data.detail, sizeof data.detail);
        }
    } catch (const std::exception&) {
        completion.status = -1;
    }
    Signal(completion);
    return 0;
}

int WebLinkClient::Fail(std::int32_t status, const std::string& detail) {
    std::string text = ErrorText(status);
    if (!detail.empty() && detail != text) {
        text += " (" + detail + ")";
    }
    LogExchange(text, LOG_NETWORK_CONNECTION_ERROR);
    return 0;
}

int WebLinkClient::SendFile(const std::string& header, const std::string& path,
                            std::uint64_t length) {
    platform::MappedFile archive;
    std::string why;
    if (!archive.Map(path, length, &why)) {
        CurrentNotifier().ShowMessage(
            "The payload archive cannot be read; the payload was not sent. " + why,
            MessageIcon::kError);
        return 0;
    }
    return SendMapped(header, archive);
}

int WebLinkClient::GetResponse(std::string& text) {
    const int read = ReadResponseFile(text);
    if (read != 0) {
        RemoveResponseFile();
    }
    return read;
}

int WebLinkClient::ReadResponseFile(std::string& text) {
    if (responseFilePath_.empty() || !IsOurResponseFile(responseFilePath_)) {
        return 0;
    }
    platform::ReadOnlyFile file;
    if (!file.Open(responseFilePath_)) {
        return 0;
    }
    std::string bytes;
    std::string piece(kReadPiece, '\0');
    while (bytes.size() < WL_RESPONSE_LIMIT) {
        const std::int64_t count = file.Read(piece.data(), piece.size());
        if (count < 0) {
            return 0;
        }
        if (count == 0) {
            break;
        }
        bytes.append(piece.data(), static_cast<std::size_t>(count));
    }
    // The answer is taken as zero-terminated text: one with a zero byte inside is not whole.
    const std::size_t textLength = strnlen(bytes.c_str(), bytes.size());
    text.append(bytes, 0, textLength);
    return textLength == bytes.size() ? 1 : 0;
}

int WebLinkClient::RemoveResponseFile() {
    if (responseFilePath_.empty()) {
        return 1;
    }
    if (!IsOurResponseFile(responseFilePath_) || !platform::PathExists(responseFilePath_)) {
        return 0;
    }
    platform::RemoveFile(responseFilePath_);
    responseFilePath_.clear();
    return 1;
}

// The response file must be one the library made directly in the folder this client gave it.
bool WebLinkClient::IsOurResponseFile(const std::string& path) const {
    if (responseFolder_.empty() || path.size() <= responseFolder_.size() ||
        path.compare(0, responseFolder_.size(), responseFolder_) != 0) {
        return false;
    }
    const std::string name = path.substr(responseFolder_.size());
    return name.find('/') == std::string::npos && name != "." && name != "..";
}

void WebLinkClient::Close() {
    AbandonSession();
    RemoveResponseFile();
}

void WebLinkClient::AbandonSession() {
    if (session_ == 0) {
        return;
    }
    WLCloseInet(session_);
    session_ = 0;
    request_ = 0;
}

void WebLinkClient::LogExchange(std::string_view text, LOG_RECORD_KIND kind) const {
    if (UploadDataHandler* const target = handler()) {
        target->LogExchange(text, kind);
    }
}

}  // namespace nvse
