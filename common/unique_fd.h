// The one owner of a file descriptor: it is closed when its owner goes out of scope. Uses no
// heap and only the close() system call, so it may be used anywhere, also after a fork or
// clone.
#ifndef NVSE_COMMON_UNIQUE_FD_H_
#define NVSE_COMMON_UNIQUE_FD_H_

#include <unistd.h>

#include <utility>

namespace nvse::common {

class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            Reset(other.Release());
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return fd_; }
    bool IsValid() const { return fd_ >= 0; }
    // Gives the descriptor up without closing it.
    int Release() { return std::exchange(fd_, -1); }
    // Closes the descriptor held (if any) and holds fd instead.
    void Reset(int fd = -1) {
        const int old = std::exchange(fd_, fd);
        if (old >= 0) {
            ::close(old);
        }
    }
    // Closes now; false when the close failed (a late write error shows there) or nothing was
    // held.
    bool Close() {
        const int fd = Release();
        return fd >= 0 && ::close(fd) == 0;
    }

  private:
    int fd_ = -1;
};

}  // namespace nvse::common

#endif  // NVSE_COMMON_UNIQUE_FD_H_
