// Dialog helpers that show their dialogs through the dialogs program. When the program cannot
// be started they answer as the console helpers do; when it ends in the middle of a dialog,
// the dialog counts as Don't Send / Cancel.
#ifndef NVSE_UI_DIALOG_UI_HELPERS_H_
#define NVSE_UI_DIALOG_UI_HELPERS_H_

#include <memory>

#include "NVSendError20/NVSendError20.h"
#include "notice/notifier.h"
#include "ui/dialog_session.h"

namespace nvse {

class DialogMsgUIHelper final : public UploadDataMsgUIHelper {
  public:
    explicit DialogMsgUIHelper(std::shared_ptr<DialogSession> session);
    SEND_ERROR_UI_RET_TYPE DisplayDialog(ParentWindow parent) override;

  private:
    std::shared_ptr<DialogSession> session_;
};

class DialogDetailsUIHelper final : public UploadDataDetailsUIHelper {
  public:
    explicit DialogDetailsUIHelper(std::shared_ptr<DialogSession> session);
    SEND_ERROR_UI_RET_TYPE DisplayDialog(ParentWindow parent) override;

  private:
    std::shared_ptr<DialogSession> session_;
};

class DialogResponseUIHelper final : public UploadDataResponseUIHelper {
  public:
    explicit DialogResponseUIHelper(std::shared_ptr<DialogSession> session);
    void SetMessageText(const char* text) override;
    SEND_ERROR_UI_RET_TYPE DisplayDialog(ParentWindow parent) override;

  private:
    std::shared_ptr<DialogSession> session_;
};

class DialogProgressUIHelper final : public UploadDataProgressUIHelper {
  public:
    explicit DialogProgressUIHelper(std::shared_ptr<DialogSession> session);
    ~DialogProgressUIHelper() override;
    SEND_ERROR_UI_RET_TYPE DisplayDialog(ParentWindow parent) override;
    void SetProgressRange(std::uint64_t range) override;
    int KillDialog() override;
    SEND_ERROR_UI_RET_TYPE SetProgress(std::uint64_t bytes) override;

  private:
    std::shared_ptr<DialogSession> session_;
    std::uint64_t range_ = 100;
    // Where the process-wide position stood when the dialog opened: the bar shows this send's
    // bytes, so a later send in the same process still moves its bar and sees Cancel.
    std::uint64_t startPosition_ = 0;
    bool open_ = false;
};

// Messages and questions through the dialogs program (console answers when it is not there).
class DialogsNotifier final : public Notifier {
  public:
    explicit DialogsNotifier(std::shared_ptr<DialogSession> session);
    void ShowMessage(const std::string& text, MessageIcon icon) override;
    bool AskYesNo(const std::string& question, bool nonInteractiveAnswer) override;
    bool AskProxyCredentials(const std::string& proxy, std::string* user,
                             std::string* password) override;

  private:
    std::shared_ptr<DialogSession> session_;
};

}  // namespace nvse

#endif  // NVSE_UI_DIALOG_UI_HELPERS_H_
