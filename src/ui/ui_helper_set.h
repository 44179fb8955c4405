// The four dialog helpers of one send.
#ifndef NVSE_UI_UI_HELPER_SET_H_
#define NVSE_UI_UI_HELPER_SET_H_

#include <memory>

#include "NVSendError20/NVSendError20.h"
#include "notice/notifier.h"

namespace nvse {

struct UiHelperSet {
    std::unique_ptr<UploadDataMsgUIHelper> message;
    std::unique_ptr<UploadDataDetailsUIHelper> details;
    std::unique_ptr<UploadDataResponseUIHelper> response;
    std::unique_ptr<UploadDataProgressUIHelper> progress;
    // Messages and questions of the send through the same dialogs; null without them.
    std::unique_ptr<Notifier> notifier;
};

// The helpers for this process: dialogs when a display can show them, else console helpers
// that answer from the settings and write what a dialog would have shown to stderr and the log.
UiHelperSet MakeUiHelpers();

}  // namespace nvse

#endif  // NVSE_UI_UI_HELPER_SET_H_
