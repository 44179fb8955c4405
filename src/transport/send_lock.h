// One send at a time in a process. A send uses process-wide state from start to end (the
// product information and custom fields, the message sink and notifier, the progress position,
// the settings reader and its trace, the working folder), so a second host thread that sends,
// or changes that state, waits until the first send has ended. The same thread may take the
// lock again (a send callback of the host may call the library).
#ifndef NVSE_TRANSPORT_SEND_LOCK_H_
#define NVSE_TRANSPORT_SEND_LOCK_H_

#include <mutex>

namespace nvse {

std::unique_lock<std::recursive_mutex> HoldSendLock();

}  // namespace nvse

#endif  // NVSE_TRANSPORT_SEND_LOCK_H_
