/*
 * Takes an exclusive flock on a side file, retrying open and flock when a signal interrupts them,
 * and keeps the descriptor until Release or the destructor closes it.
 */
#include "platform/files/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace nvse::platform {

ExclusiveFileLock::~ExclusiveFileLock() {
    Release();
}

bool ExclusiveFileLock::Acquire(const std::string& lockPath, std::string* why) {
    // Drops any lock already held, so a second Acquire neither keeps the old descriptor nor locks
    // twice.
    Release();
    int fd = -1;
    do {
        fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (why != nullptr) {
            *why = "cannot open the lock file " + lockPath + ": " + std::strerror(errno);
        }
        return false;
    }
    int result = 0;
    do {
        // Without LOCK_NB this blocks until the other holder lets go.
        result = ::flock(fd, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        if (why != nullptr) {
            *why = "cannot lock " + lockPath + ": " + std::strerror(errno);
        }
        ::close(fd);
        return false;
    }
    // fd_ is set only once the lock is held, so IsHeld never reports a descriptor that is merely
    // open.
    fd_ = fd;
    return true;
}

void ExclusiveFileLock::Release() {
    if (fd_ < 0) {
        return;
    }
    // Closing the descriptor releases the lock.
    ::close(fd_);
    fd_ = -1;
}

}  // namespace nvse::platform
