// Drives one report from start to end: validation, payload files, report XML, the user's
// decision, the host callbacks, the archive, the exchange with the server (retried while the
// user asks for it), the outcome, and the clean-up.
#ifndef NVSE_TRANSPORT_UPLOAD_DATA_HANDLER_H_
#define NVSE_TRANSPORT_UPLOAD_DATA_HANDLER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "NVSendError20/NVSendError20.h"
#include "notice/notifier.h"
#include "settings/exchange_log_file.h"
#include "settings/log_record_kind.h"
#include "transport/internet_client.h"
#include "ui/ui_helper_set.h"

namespace nvse {

class UploadDataHandler final : private MessageLogSink {
  public:
    explicit UploadDataHandler(std::uint32_t unused = 0);
    ~UploadDataHandler() override;
    UploadDataHandler(const UploadDataHandler&) = delete;
    UploadDataHandler& operator=(const UploadDataHandler&) = delete;

    // The whole flow for one object; 1 when the report XML was posted and not cancelled.
    int Run(UploadData* data, int askUser);

    // Writes one exchange-log record (the log is opened by the first one). Always 0.
    int LogExchange(std::string_view text, LOG_RECORD_KIND kind);
    // Called by the network clients while they send; returns 2 once the user cancelled.
    int OnTransferProgress(std::uint64_t bytes);
    // Called by the network clients while they await and read an answer; returns 2 once the
    // user cancelled.
    int OnAnswerWait();

    int AskUserToSend(UploadData& data);
    int BuildPayloadArchive(UploadData& data);
    int ExchangeWithServer(UploadData& data);
    int OpenConnection(const char* url);
    int SendReportRequest(UploadData& data);
    int SendPayloadRequest(UploadData& data);
    int CloseConnection();

    int IsCancelled() const { return cancelled_; }
    const UiObjectsPool& GetUiObjectsPool() const { return pool_; }

  private:
    void LogMessage(const std::string& text) override;
    bool RefusesCredentialsInClear(const char* url);
    int PostUntilDoneOrDeclined(UploadData& data);
    void ExplainFailedPostWithoutSettings();
    void ShowResponse(UploadData& data, const std::string& text);
    void CleanUp(UploadData& data);
    void CloseLog();

    UiHelperSet helpers_;
    UiObjectsPool pool_;
    std::string archivePath_;
    std::string collectionUrl_;  // its credentials are kept out of the log
    std::string lastFailure_;    // why the last post failed, as the log says it
    std::unique_ptr<ExchangeLogFile> log_;
    std::unique_ptr<InternetClient> client_;
    int cancelled_ = 0;
};

}  // namespace nvse

#endif  // NVSE_TRANSPORT_UPLOAD_DATA_HANDLER_H_
