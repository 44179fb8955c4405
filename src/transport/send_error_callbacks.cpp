#include "transport/send_error_callbacks.h"

#include <algorithm>
#include <vector>

namespace nvse {
namespace {

std::vector<SendErrorCallback>& Callbacks() {
    static std::vector<SendErrorCallback> callbacks;
    return callbacks;
}

}  // namespace

void InstallSendErrorCallbackEntry(SendErrorCallback callback) {
    if (callback == nullptr) {
        return;
    }
    Callbacks().push_back(callback);
}

void UninstallSendErrorCallbackEntry(SendErrorCallback callback) {
    std::vector<SendErrorCallback>& callbacks = Callbacks();
    const auto found = std::find(callbacks.begin(), callbacks.end(), callback);
    if (found == callbacks.end()) {
        return;
    }
    callbacks.erase(found);
    if (callbacks.empty()) {
        callbacks.shrink_to_fit();
    }
}

void NotifySendErrorCallbacks(UploadData* data, int goingAhead) {
    // A callback may register or remove callbacks; walk a snapshot.
    const std::vector<SendErrorCallback> snapshot = Callbacks();
    for (SendErrorCallback callback : snapshot) {
        try {
            callback(data, goingAhead);
        } catch (...) {
            // A host callback that throws must not end the send.
        }
    }
}

std::size_t SendErrorCallbackCount() {
    return Callbacks().size();
}

}  // namespace nvse
