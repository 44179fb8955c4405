// The host callbacks told about every send (registration order, duplicates allowed).
#ifndef NVSE_TRANSPORT_SEND_ERROR_CALLBACKS_H_
#define NVSE_TRANSPORT_SEND_ERROR_CALLBACKS_H_

#include "NVSendError20/NVSendError20.h"

namespace nvse {

void InstallSendErrorCallbackEntry(SendErrorCallback callback);
// Removes the first registration of callback; nothing when there is none.
void UninstallSendErrorCallbackEntry(SendErrorCallback callback);
// Calls every registered callback, head to tail, with data and goingAhead.
void NotifySendErrorCallbacks(UploadData* data, int goingAhead);
std::size_t SendErrorCallbackCount();

}  // namespace nvse

#endif  // NVSE_TRANSPORT_SEND_ERROR_CALLBACKS_H_
