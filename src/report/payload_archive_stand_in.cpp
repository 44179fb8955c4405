// The archive writer is not part of this build yet; a report that needs the archive fails
// with a clear message instead of posting an incomplete payload.
#include "NVSendError20/NVSendError20.h"
#include "report/payload_archive.h"
#include "ui/notifier.h"

namespace nvse {

int BuildPayloadArchive(UploadData& /*data*/, const std::string& /*archivePath*/) {
    CurrentNotifier().ShowMessage(
        "The payload archive cannot be built: the archive writer is not available in this "
        "build.",
        MessageIcon::kError);
    return 0;
}

}  // namespace nvse
