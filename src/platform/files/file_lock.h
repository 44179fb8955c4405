// An exclusive advisory lock between processes, held on a small side file for as long as the
// object lives. Writers of one shared file take it around their read-modify-write.
#ifndef NVSE_PLATFORM_FILES_FILE_LOCK_H_
#define NVSE_PLATFORM_FILES_FILE_LOCK_H_

#include <string>

namespace nvse::platform {

class ExclusiveFileLock {
  public:
    ExclusiveFileLock() = default;
    ~ExclusiveFileLock();
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

    // Opens (creating 0600, never through a link) lockPath and waits for the lock. False (reason
    // in *why) when the file cannot be opened or locked.
    bool Acquire(const std::string& lockPath, std::string* why = nullptr);
    bool IsHeld() const { return fd_ >= 0; }
    void Release();

  private:
    int fd_ = -1;
};

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_FILES_FILE_LOCK_H_
