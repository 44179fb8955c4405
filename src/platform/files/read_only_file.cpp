/*
 * Opens a regular file read-only without following a link and hands out its bytes in caller-sized
 * pieces from the current offset. Open closes any earlier file first and then refuses a link
 * (O_NOFOLLOW) or anything fstat does not report as a regular file. It records the size seen at
 * opening. Close clears both the descriptor and the size, and Open and the destructor both call
 * it.
 */
#include "platform/files/read_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace nvse::platform {
namespace {

void SetReason(std::string* why, const std::string& path, int error) {
    if (why != nullptr) {
        *why = "cannot open " + path + ": " + std::strerror(error);
    }
}

}  // namespace

ReadOnlyFile::~ReadOnlyFile() {
    Close();
}

bool ReadOnlyFile::Open(const std::string& path, std::string* why) {
    Close();
    int fd = -1;
    do {
        // O_NONBLOCK keeps a FIFO planted at path from blocking the open; it is refused below.
        fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        SetReason(why, path, errno);
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        SetReason(why, path, EINVAL);
        return false;
    }
    // Once the file is known to be regular, O_NONBLOCK is cleared so reads behave as blocking
    // reads; if F_GETFL fails, the flag stays and the open still succeeds.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    fd_ = fd;
    // Taken once at opening: later growth or shrinking of the file does not change Size().
    size_ = static_cast<std::uint64_t>(info.st_size);
    return true;
}

std::int64_t ReadOnlyFile::Read(char* buffer, std::size_t size) {
    if (fd_ < 0 || buffer == nullptr) {
        return -1;
    }
    // A read interrupted by a signal is retried; a short count is not the end, only 0 is.
    while (true) {
        const ssize_t count = ::read(fd_, buffer, size);
        if (count >= 0) {
            return count;
        }
        if (errno != EINTR) {
            return -1;
        }
    }
}

bool ReadOnlyFile::Rewind() {
    return fd_ >= 0 && ::lseek(fd_, 0, SEEK_SET) == 0;
}

void ReadOnlyFile::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = -1;
    size_ = 0;
}

}  // namespace nvse::platform
