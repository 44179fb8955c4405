// Until the network clients are part of the build, no client can be made: the send says so
// plainly and fails, it never pretends to have posted anything.
#include "transport/internet_client.h"
#include "ui/notifier.h"

namespace nvse {

std::unique_ptr<InternetClient> InternetClientFactory::CreateClient(
    UploadDataHandler* /*handler*/) {
    CurrentNotifier().ShowMessage(
        "No network client is available in this build: the report was not posted.",
        MessageIcon::kError);
    return nullptr;
}

}  // namespace nvse
