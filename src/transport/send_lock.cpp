/*
 * Hands out a lock on one process-wide recursive mutex, held while the returned object lives.
 */
#include "transport/send_lock.h"

namespace nvse {

std::unique_lock<std::recursive_mutex> HoldSendLock() {
    static std::recursive_mutex mutex;
    return std::unique_lock<std::recursive_mutex>(mutex);
}

}  // namespace nvse
