// Dialog helpers for a process without a display: questions take the answers configured in
// the settings, and what a dialog would show goes to stderr and the exchange log.
#ifndef NVSE_UI_CONSOLE_UI_HELPERS_H_
#define NVSE_UI_CONSOLE_UI_HELPERS_H_

#include "NVSendError20/NVSendError20.h"

namespace nvse {

class ConsoleMsgUIHelper final : public UploadDataMsgUIHelper {
  public:
    ConsoleMsgUIHelper() : UploadDataMsgUIHelper(nullptr, nullptr) {}
    // Send when NonInteractiveSend is set, otherwise Don't Send.
    SEND_ERROR_UI_RET_TYPE DisplayDialog(ParentWindow parent) override;
};

class ConsoleDetailsUIHelper final : public UploadDataDetailsUIHelper {
  public:
    ConsoleDetailsUIHelper() : UploadDataDetailsUIHelper(nullptr, nullptr) {}
    SEND_ERROR_UI_RET_TYPE DisplayDialog(ParentWindow parent) override;
};

class ConsoleResponseUIHelper final : public UploadDataResponseUIHelper {
  public:
    ConsoleResponseUIHelper() : UploadDataResponseUIHelper(nullptr, nullptr) {}
    void SetMessageText(const char* text) override;
    SEND_ERROR_UI_RET_TYPE DisplayDialog(ParentWindow parent) override;
};

class ConsoleProgressUIHelper final : public UploadDataProgressUIHelper {
  public:
    ConsoleProgressUIHelper() : UploadDataProgressUIHelper(nullptr, nullptr) {}
    SEND_ERROR_UI_RET_TYPE DisplayDialog(ParentWindow parent) override;
    void SetProgressRange(std::uint64_t range) override;
    int KillDialog() override;
    SEND_ERROR_UI_RET_TYPE SetProgress(std::uint64_t bytes) override;

  private:
    std::uint64_t range_ = 100;
};

}  // namespace nvse

#endif  // NVSE_UI_CONSOLE_UI_HELPERS_H_
