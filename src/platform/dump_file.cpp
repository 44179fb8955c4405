/*
 * A buffered writer to one descriptor that counts a logical position over all the bytes asked for.
 * After the first failed write, ok_ stays false and later writes are dropped. WriteAt patches
 * bytes that were written earlier.
 */
#include "platform/dump_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace nvse::platform {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "dump fields are written as stored");

// Loops over partial writes and retries on EINTR; a zero return counts as failure, so the loop
// cannot spin forever.
bool DumpFile::WriteAll(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd_, data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool DumpFile::Flush() {
    if (ok_ && used_ > 0) {
        ok_ = WriteAll(buffer_, used_);
    }
    used_ = 0;
    return ok_;
}

void DumpFile::Write(const void* data, std::size_t size) {
    if (!ok_) {
        return;
    }
    const char* bytes = static_cast<const char*>(data);
    position_ += size;
    // A block at least as large as the buffer goes straight to the descriptor, after a flush so
    // that the bytes keep their order.
    if (size >= capacity_) {
        if (Flush()) {
            ok_ = WriteAll(bytes, size);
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
        // Writes in pieces the size of the zero table: 600 bytes go out as 256, 256 and 88.
        const std::size_t piece = std::min(size, sizeof kZeros);
        Write(kZeros, piece);
        size -= piece;
    }
}

void DumpFile::AlignTo(std::size_t alignment) {
    // Alignment must not be zero. With the position at 13 and alignment 8, extra is 5 and 3 zero
    // bytes follow.
    const std::size_t extra = static_cast<std::size_t>(position_ % alignment);
    if (extra != 0) {
        Zeros(alignment - extra);
    }
}

void DumpFile::WriteAt(std::uint64_t offset, const void* data, std::size_t size) {
    // Flushes first so the bytes being patched are already on disk; otherwise a later flush would
    // write over the patch.
    if (!Flush()) {
        return;
    }
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // pwrite leaves the file offset alone, so sequential writing continues at the end.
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
