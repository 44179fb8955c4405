// Programmer-error reports need the error data classes, which are not part of this build yet:
// the entry points say so and fail instead of sending a report of the wrong kind.
#include "api/error_report_factory.h"

#include "ui/notifier.h"

namespace nvse {

std::unique_ptr<UploadData> MakeProgErrorReport(unsigned int /*errorId*/,
                                                unsigned int /*lineNumber*/,
                                                const char* /*sourceFileName*/) {
    CurrentNotifier().ShowMessage(
        "Programmer-error reports are not available in this build: the report was not sent.",
        MessageIcon::kError);
    return nullptr;
}

}  // namespace nvse
