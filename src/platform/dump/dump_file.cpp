/*
 * Writes a dump file through a caller-supplied buffer, keeping the logical position separate from
 * what has reached the file. Skip and WriteSkippingZeroPages leave holes by seeking, and Flush
 * writes out the buffer and, when the file ends in a hole, truncates it to the full position.
 * WriteAt flushes before patching earlier bytes with pwrite. Once ok_ is false, every later
 * operation does nothing.
 */
#include "platform/dump/dump_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/unique_fd.h"

namespace nvse::platform {

// The U16/U32/U64 helpers copy the host's bytes as they are.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "dump fields are written as stored");

int CreateDumpFile(const char* path) {
    const int fd =
        open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        return -1;
    }
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    // The 0600 given to open applies only to a new file, so a replaced file gets its mode here.
    fchmod(fd, 0600);
    fcntl(fd, F_SETFL, 0);
    return fd;
}

bool DumpFile::Flush() {
    if (ok_ && used_ > 0) {
        ok_ = common::WriteAll(fd_, buffer_, used_);
    }
    used_ = 0;
    if (ok_ && endsInHole_) {
        // A seek past the end does not lengthen the file. For example, 100 bytes written then 8192
        // skipped leave the file 100 bytes long until it is truncated to 8292.
        ok_ = ftruncate(fd_, static_cast<off_t>(position_)) == 0;
    }
    endsInHole_ = false;
    return ok_;
}

void DumpFile::Skip(std::size_t size) {
    if (!Flush()) {
        return;
    }
    ok_ = lseek(fd_, static_cast<off_t>(size), SEEK_CUR) >= 0;
    position_ += size;
    endsInHole_ = true;
}

void DumpFile::WriteSkippingZeroPages(const char* data, std::size_t size) {
    constexpr std::size_t kPage = 4096;
    static const char kZeroPage[kPage] = {};
    std::size_t at = 0;
    while (at < size && ok_) {
        // One run of zero pages, or of pages with data.
        const bool zeros = size - at >= kPage && std::memcmp(data + at, kZeroPage, kPage) == 0;
        std::size_t end = at;
        while (end < size) {
            const std::size_t piece = std::min(kPage, size - end);
            const bool pageZeros = piece == kPage && std::memcmp(data + end, kZeroPage, kPage) == 0;
            if (pageZeros != zeros) {
                break;
            }
            end += piece;
        }
        if (zeros) {
            Skip(end - at);
        } else {
            Write(data + at, end - at);
            endsInHole_ = false;
        }
        at = end;
    }
}

void DumpFile::Write(const void* data, std::size_t size) {
    if (!ok_) {
        return;
    }
    const char* bytes = static_cast<const char*>(data);
    position_ += size;
    endsInHole_ = false;
    // A write at least as large as the buffer bypasses it, after a flush that keeps bytes in
    // order.
    if (size >= capacity_) {
        if (Flush()) {
            ok_ = common::WriteAll(fd_, bytes, size);
        }
        return;
    }
    if (used_ + size > capacity_) {
        Flush();
    }
    std::memcpy(buffer_ + used_, bytes, size);
    used_ += size;
}

void DumpFile::Zeros(std::size_t size) {
    static const char kZeros[256] = {};
    while (size > 0) {
        const std::size_t piece = std::min(size, sizeof kZeros);
        Write(kZeros, piece);
        size -= piece;
    }
}

void DumpFile::AlignTo(std::size_t alignment) {
    // For example, position 13 with alignment 8 gives extra 5, so 3 zero bytes are written.
    const std::size_t extra = static_cast<std::size_t>(position_ % alignment);
    if (extra != 0) {
        Zeros(alignment - extra);
    }
}

void DumpFile::WriteAt(std::uint64_t offset, const void* data, std::size_t size) {
    if (!Flush()) {
        return;
    }
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // pwrite does not move the file offset, so sequential writing resumes where it was.
        const ssize_t written = pwrite(fd_, bytes, size, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            ok_ = false;
            return;
        }
        bytes += written;
        offset += static_cast<std::uint64_t>(written);
        size -= static_cast<std::size_t>(written);
    }
}

}  // namespace nvse::platform
