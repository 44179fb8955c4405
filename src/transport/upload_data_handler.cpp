/*
 * Carries out one report send. Run holds the send lock, checks the UploadData, builds the payload
 * files and report XML, may ask the user, tells the host callbacks, archives the payload, and
 * posts until it succeeds or a retry is declined; then it removes the files and closes the log.
 * Each exchange opens a client, posts the report XML, parses the answer into a ResponseRecord, and
 * posts the archive only when the answer wants it. The progress callbacks set cancelled_, which
 * the exchange and the retry loop read. LogExchange keeps lastFailure_ for the failure explanation
 * and strips collectionUrl_'s credentials from every record.
 */
#include "transport/upload_data_handler.h"

#include <cstdio>
#include <cstring>
#include <fstream>

#include "model/system_info_records.h"
#include "platform/files/paths.h"
#include "platform/files/work_folder.h"
#include "platform/system/memory_probe.h"
#include "report/payload_archive.h"
#include "settings/file_names.h"
#include "settings/password_mask.h"
#include "settings/ud_prefs.h"
#include "transport/response_parser.h"
#include "transport/send_error_callbacks.h"
#include "transport/send_lock.h"
#include "transport/transfer_progress_probe.h"
#include "transport/url_credentials.h"

namespace nvse {
namespace {

constexpr char kRetryQuestion[] = "Failed to send the report. Would you like to retry?";
constexpr char kThankYou[] = "Thank you for submitting your report!";
// The ShowErrorCodeRepID setting is tested as bits: 2 or 3 appends the report ID to the shown
// text, while the default of 1 does not.
constexpr std::int32_t kShowReportIdBit = 2;

// Routes the user-facing messages of one send into its exchange log while the send runs.
class ScopedMessageLogSink {
  public:
    // The previous sink is kept and put back on destruction, so the routing lasts exactly as long
    // as this object.
    explicit ScopedMessageLogSink(MessageLogSink* sink) : previous_(SetMessageLogSink(sink)) {}
    ~ScopedMessageLogSink() { SetMessageLogSink(previous_); }
    ScopedMessageLogSink(const ScopedMessageLogSink&) = delete;
    ScopedMessageLogSink& operator=(const ScopedMessageLogSink&) = delete;

  private:
    MessageLogSink* previous_;
};

// Puts the send's dialogs notifier in force while the send runs, unless the host process
// already chose a notifier of its own.
class ScopedSendNotifier {
  public:
    explicit ScopedSendNotifier(Notifier* notifier) {
        // Only the console notifier is replaced. Comparing addresses with ConsoleNotifier() tells
        // whether the host installed its own, and active_ records whether there is anything to
        // restore.
        if (notifier != nullptr && &CurrentNotifier() == &ConsoleNotifier()) {
            previous_ = SetNotifier(notifier);
            active_ = true;
        }
    }
    ~ScopedSendNotifier() {
        if (active_) {
            SetNotifier(previous_);
        }
    }
    ScopedSendNotifier(const ScopedSendNotifier&) = delete;
    ScopedSendNotifier& operator=(const ScopedSendNotifier&) = delete;

  private:
    Notifier* previous_ = nullptr;
    bool active_ = false;
};

}  // namespace

// pool_ gets raw pointers to the dialogs that helpers_ owns, with the message dialog filling two
// slots. The progress range of 100 stands until an exchange sets the real total.
UploadDataHandler::UploadDataHandler(std::uint32_t /*unused*/) : helpers_(MakeUiHelpers()) {
    helpers_.progress->SetProgressRange(100);
    pool_.m_pUIHelper = helpers_.message.get();
    pool_.m_pMsgUIHelper = helpers_.message.get();
    pool_.m_pDetailsUIHelper = helpers_.details.get();
    pool_.m_pResponseUIHelper = helpers_.response.get();
    pool_.m_pProgressUIHelper = helpers_.progress.get();
}

UploadDataHandler::~UploadDataHandler() {
    CloseConnection();
    CloseLog();
}

int UploadDataHandler::Run(UploadData* data, int askUser) {
    // The lock is taken before anything else and held until the return, covering the host
    // callbacks and the dialogs too.
    const auto oneSendAtATime = HoldSendLock();
    const UDPrefs prefs;
    // Null, unwritable or invalid data returns 0 before any sink, notifier or work folder is set
    // up.
    if (data == nullptr || !platform::IsWritableBlock(data, sizeof(UploadData)) ||
        data->IsValid() == 0) {
        return 0;
    }
    // These three are undone in reverse order when Run returns, after CleanUp and CloseLog have
    // run.
    ScopedMessageLogSink logMessages(this);
    ScopedSendNotifier dialogs(helpers_.notifier.get());
    // The send's files go to a folder of its own, removed with them when the send ends.
    const platform::WorkFolder workFolder;

    int outcome = data->BuildPayloadFiles();
    if (outcome != 0) {
        data->AddSymbolFilesToList();
        // A report XML build that returns 0 counts as success here, so its result is inverted into
        // outcome.
        outcome = data->BuildRepotXMLFile(prefs.GetReportBuildArgument()) == 0 ? 1 : 0;
        if (outcome != 0 && askUser != 0) {
            outcome = AskUserToSend(*data);
        }
    }
    // The callbacks hear the decision even when it is 0, so they also learn of failed builds and
    // refusals.
    NotifySendErrorCallbacks(data, outcome);

    if (outcome != 0) {
        outcome = BuildPayloadArchive(*data);
        if (outcome != 0) {
            data->SetPayloadSize(platform::FileSize(archivePath_).value_or(0));
            outcome = PostUntilDoneOrDeclined(*data);
        }
    }
    // Cleanup and closing the log follow every path past the data checks, whether or not the send
    // succeeded.
    CleanUp(*data);
    CloseLog();
    return outcome;
}

// Exchanges with the server and, after a failure, asks whether to try again. Without a
// display the settings give the number of retries answered Yes, so the loop always ends.
int UploadDataHandler::PostUntilDoneOrDeclined(UploadData& data) {
    int attempt = 0;
    while (true) {
        lastFailure_.clear();
        const int posted = ExchangeWithServer(data);
        // A success or a Cancel ends the loop at once, without asking the retry question.
        if (posted != 0 || cancelled_ != 0) {
            return posted;
        }
        ExplainFailedPostWithoutSettings();
        const UDPrefs prefs;
        // This answer is only the default for when no one can be asked. With NonInteractiveRetry
        // set to 2, the first two failures retry and the third stops, three exchanges in all.
        const bool retryWithoutDisplay = attempt < prefs.GetNonInteractiveRetry();
        if (!CurrentNotifier().AskYesNo(kRetryQuestion, retryWithoutDisplay)) {
            return 0;
        }
        ++attempt;
    }
}

// Without a readable settings file the report goes to the built-in address, which is seldom the
// one meant: stderr and the exchange log say which file was looked for and why the post failed.
void UploadDataHandler::ExplainFailedPostWithoutSettings() {
    std::string why;
    const std::string file = UDPrefs::UnreadableSettingsFile(&why);
    if (file.empty()) {
        return;
    }
    const std::string text =
        "The settings file " + file + " cannot be read (" + why +
        "), so the built-in settings apply: the report was posted to " + collectionUrl_ +
        " and the post failed: " + (lastFailure_.empty() ? "no answer" : lastFailure_) + ".";
    // The collection URL inside the text may carry credentials, so they are stripped before the
    // text reaches stderr and the log.
    const std::string shown = WithoutCredentials(text, collectionUrl_);
    std::fprintf(stderr, "NVSendError20 (error): %s\n", shown.c_str());
    LogExchange(shown, LOG_MESSAGE);
}

int UploadDataHandler::AskUserToSend(UploadData& data) {
    helpers_.message->SetData(&data);
    SEND_ERROR_UI_RET_TYPE result = helpers_.message->DisplayDialog(0);
    // View Report shows the details and then asks again; any answer but Send means the report is
    // not sent.
    while (result == SEND_ERROR_UI_VIEW_REPORT) {
        helpers_.details->SetData(&data);
        helpers_.details->SetDialogTitle(UploadData::m_ProdInfo.GetProdName());
        helpers_.details->DisplayDialog(0);
        result = helpers_.message->DisplayDialog(0);
    }
    return result == SEND_ERROR_UI_SEND ? 1 : 0;
}

int UploadDataHandler::BuildPayloadArchive(UploadData& data) {
    if (!MakeFileName(archivePath_, FNK_PAYLOAD_ZIP)) {
        CurrentNotifier().ShowMessage(
            "The payload archive has no place to go: the private temporary folder is not "
            "available.",
            MessageIcon::kError);
        return 0;
    }
    // Qualified with nvse:: so that it calls the free function that writes the archive, not this
    // member of the same name.
    return nvse::BuildPayloadArchive(data, archivePath_);
}

int UploadDataHandler::OpenConnection(const char* url) {
    const UDPrefs prefs;
    // collectionUrl_ is set before the first record so that LogExchange can strip this URL's
    // credentials from it.
    collectionUrl_ = url != nullptr ? url : "";
    LogExchange(collectionUrl_, LOG_POSTING_TO_URL);
    LogExchange(prefs.GetInetSession() != 0 ? "WinInet" : "Orvane WL", LOG_INTERNET_CLIENT_TYPE);
    if (!client_) {
        client_ = InternetClientFactory::CreateClient(this);
    }
    return client_ ? client_->Open(url) : 0;
}

int UploadDataHandler::ExchangeWithServer(UploadData& data) {
    const UDPrefs prefs;
    const char* url = prefs.GetSend2Url();
    // This is the text shown on success: the thank-you line unless the answer carries Details,
    // plus the report ID when the setting asks for it.
    std::string responseText = kThankYou;
    int posted = 0;

    // This check runs before any connection is opened, so a refused URL never reaches the network.
    if (RefusesCredentialsInClear(url)) {
        return 0;
    }
    OpenConnection(url);
    if (!client_ || client_->PrepareSession() == 0) {
        return 0;
    }
    try {
        std::unique_ptr<OsInfo> temporaryOsInfo;
        OsInfo* osInfo = data.GetOsInfo();
        if (osInfo == nullptr) {
            temporaryOsInfo = std::make_unique<OsInfo>();
            osInfo = temporaryOsInfo.get();
        }
        client_->CheckConnection(url, osInfo->GetBrowserVersionNumber(), osInfo->GetMajorVersion(),
                                 osInfo->GetMinorVersion());

        const std::uint64_t payloadSize = data.GetPayloadSize();
        const char* reportXml = data.GetReportXmlString();
        // The progress range covers both posts: a 50000-byte archive and a 2000-byte report XML
        // give 52000.
        const std::uint64_t total = payloadSize + (reportXml ? std::strlen(reportXml) : 0);
        if (data.IsNonUIMode() == 0) {
            helpers_.progress->SetProgressRange(total);
            helpers_.progress->DisplayDialog(0);
        }

        posted = SendReportRequest(data);
        std::string answer;
        if (posted != 0 && client_->GetResponse(answer) != 0) {
            LogExchange(answer, LOG_RESPONSE_XML);
            ResponseRecord record;
            ResponseParser parser(answer, &record);
            const bool parsed = parser.Parse(this) == 0;
            if (!record.details.empty()) {
                responseText = record.details.c_str();
            }
            if ((prefs.GetShowErrorCodeRepID() & kShowReportIdBit) != 0) {
                char line[64];
                std::snprintf(line, sizeof line, "\n\nYour report ID is %d\n", record.reportId);
                responseText += line;
            }
            // After Cancel nothing more goes out, the payload least of all.
            const bool goOn = parsed && cancelled_ == 0;
            // The payload goes only when the answer parsed, no Cancel came and the server did not
            // refuse it (sendPayload defaults to 1); a failed SetReportId skips it.
            if (goOn && record.sendPayload != 0) {
                if (client_->SetReportId(record.reportId) != 0) {
                    SendPayloadRequest(data);
                }
            } else if (goOn) {
                // When no payload is wanted, a last progress report at the payload's size gives
                // the user one more chance to Cancel.
                cancelled_ = OnTransferProgress(payloadSize) == SEND_ERROR_UI_DONT_SEND ? 1 : 0;
            }
        }
        client_->Close();
        client_.reset();
        helpers_.progress->KillDialog();
    } catch (const InternetException& error) {
        // Only network failures are caught here. The message, cut to 1024 characters, is logged as
        // a connection error, which also sets lastFailure_, and then the connection is closed.
        helpers_.progress->KillDialog();
        LogExchange(std::string(error.what()).substr(0, 1024), LOG_NETWORK_CONNECTION_ERROR);
        CloseConnection();
    }

    // Success needs the report posted and no Cancel; the payload post's own result is not counted.
    const int result = (posted != 0 && cancelled_ == 0) ? 1 : 0;
    if (result != 0 && data.IsNonUIMode() == 0) {
        ShowResponse(data, responseText);
    }
    return result;
}

void UploadDataHandler::ShowResponse(UploadData& data, const std::string& text) {
    helpers_.response->SetReportType(data.GetReportType());
    helpers_.response->SetDialogTitle(UploadData::m_ProdInfo.GetProdName());
    helpers_.response->SetMessageText(text.c_str());
    helpers_.response->DisplayDialog(0);
}

int UploadDataHandler::SendReportRequest(UploadData& data) {
    std::string header;
    data.GetReportHttpHeader(header, SENDTYPE_REPORT);
    // The header is logged as it is; the body is logged with the UserPass content masked but is
    // sent unmasked.
    LogExchange(header, LOG_REQUEST_HTTP_HEADER);
    const char* body = data.GetReportXmlString();
    if (body == nullptr) {
        body = "";
    }
    LogExchange(MaskSignonPassword(body), LOG_REQUEST_XML_STRING);
    return client_->Send(header, body, std::strlen(body));
}

int UploadDataHandler::SendPayloadRequest(UploadData& data) {
    const std::uint64_t size = data.GetPayloadSize();
    // The archive is streamed from its file; one that cannot be read is not posted at all
    // (posting a buffer of zeros in its place would deliver a broken payload as if it were
    // the report's).
    if (!std::ifstream(archivePath_, std::ios::binary)) {
        CurrentNotifier().ShowMessage(
            "The payload archive '" + archivePath_ + "' cannot be read; the payload was not sent.",
            MessageIcon::kError);
        return 0;
    }
    std::string header;
    data.GetReportHttpHeader(header, SENDTYPE_PAYLOAD);
    LogExchange(header, LOG_PAYLOAD_HTTP_HEADER);
    // The length posted is the size recorded after the archive was built, not measured again here.
    return client_->SendFile(header, archivePath_, size);
}

int UploadDataHandler::CloseConnection() {
    if (!client_) {
        return 0;
    }
    client_->Close();
    client_.reset();
    return 1;
}

int UploadDataHandler::OnTransferProgress(std::uint64_t bytes) {
    SEND_ERROR_UI_RET_TYPE result = helpers_.progress->SetProgress(bytes);
#ifdef NVSE_TEST_HOOKS
    if (TransferProgressProbeCancels(bytes)) {
        result = SEND_ERROR_UI_DONT_SEND;
    }
#endif
    cancelled_ = result == SEND_ERROR_UI_DONT_SEND ? 1 : 0;
    return result;
}

int UploadDataHandler::OnAnswerWait() {
    // Polls the progress dialog with 0 bytes; unlike OnTransferProgress, this only ever sets
    // cancelled_ and never clears it.
    SEND_ERROR_UI_RET_TYPE result = helpers_.progress->SetProgress(0);
#ifdef NVSE_TEST_HOOKS
    if (AnswerWaitProbeCancels()) {
        result = SEND_ERROR_UI_DONT_SEND;
    }
#endif
    if (result == SEND_ERROR_UI_DONT_SEND) {
        cancelled_ = 1;
    }
    return result;
}

// Credentials written into the collection URL never reach the log, wherever they appear.
int UploadDataHandler::LogExchange(std::string_view text, LOG_RECORD_KIND kind) {
    // Failures are remembered for the retry explanation: a status of "404" becomes "the server
    // answered 404", while "OK" leaves lastFailure_ unchanged.
    if (kind == LOG_NETWORK_CONNECTION_ERROR) {
        lastFailure_ = std::string(text);
    } else if (kind == LOG_REQUEST_STATUS && text != "OK") {
        lastFailure_ = "the server answered " + std::string(text);
    }
    if (!log_) {
        log_ = std::make_unique<ExchangeLogFile>();
    }
    log_->WriteRecord(WithoutCredentials(text, collectionUrl_), kind);
    return 0;
}

// A user name and password in a plain HTTP URL would cross the network in the clear: nothing
// is posted, and the user (or without a display stderr and the log) is told why.
bool UploadDataHandler::RefusesCredentialsInClear(const char* url) {
    const std::string_view text = url != nullptr ? url : "";
    // Only credentials over plain HTTP are refused; an HTTPS URL with credentials, or an HTTP one
    // without them, goes ahead.
    if (!CredentialsOf(text).present || !IsPlainHttpUrl(text)) {
        return false;
    }
    collectionUrl_ = std::string(text);
    LogExchange(collectionUrl_, LOG_POSTING_TO_URL);
    CurrentNotifier().ShowMessage(
        "The collection URL " + WithoutCredentials(text, text) +
            " carries a user name and password, which are sent over HTTPS only; nothing was "
            "posted.",
        MessageIcon::kError);
    return true;
}

void UploadDataHandler::LogMessage(const std::string& text) {
    LogExchange(text, LOG_MESSAGE);
}

void UploadDataHandler::CleanUp(UploadData& data) {
    // The archive is removed only when a path was made and the file exists; the data's own files
    // are removed in every case.
    if (!archivePath_.empty() && platform::PathExists(archivePath_)) {
        platform::RemoveFile(archivePath_);
    }
    data.RemoveFiles();
}

void UploadDataHandler::CloseLog() {
    if (!log_) {
        return;
    }
    // The log is closed and dropped, so a second call does nothing and a later record starts a new
    // log.
    log_->Close();
    log_.reset();
}

}  // namespace nvse
