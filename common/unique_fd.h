// The one owner of a file descriptor, which closes it when it goes out of scope, and the one
// loop that writes a whole buffer to a descriptor. Both use no heap and only system calls, so
// they may be used anywhere, also after a fork or clone.
#ifndef NVSE_COMMON_UNIQUE_FD_H_
#define NVSE_COMMON_UNIQUE_FD_H_

#include <unistd.h>

#include <cerrno>
#include <cstddef>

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

// Writes all size bytes of data, again after an interrupted or partial write; false when the
// descriptor refused the rest.
inline bool WriteAll(int fd, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace nvse::common

#endif  // NVSE_COMMON_UNIQUE_FD_H_
