/*
 * Maps a regular file privately and read-only. It opens without following links and checks the
 * file's type and length on the open descriptor. DropPagesBefore gives back resident pages behind
 * a reader's position, and dropped_ marks how far that has gone. Unmap resets all three fields, so
 * the object can map another file.
 */
#include "platform/files/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/unique_fd.h"

namespace nvse::platform {
namespace {

bool Fail(std::string* why, const std::string& what, const std::string& path, int error) {
    if (why != nullptr) {
        *why = what + " " + path + ": " + std::strerror(error);
    }
    return false;
}

}  // namespace

MappedFile::~MappedFile() {
    Unmap();
}

bool MappedFile::Map(const std::string& path, std::uint64_t length, std::string* why) {
    Unmap();
    int fd = -1;
    do {
        // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the fstat check then
        // rejects it.
        fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return Fail(why, "cannot open", path, errno);
    }
    // Closes the descriptor on every return; the mapping stays valid after the close.
    const common::UniqueFd closer(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return Fail(why, "not a regular file:", path, EINVAL);
    }
    if (static_cast<std::uint64_t>(info.st_size) < length) {
        return Fail(why, "shorter than expected:", path, EINVAL);
    }
    // Returns before mmap, which refuses a zero length; data_ stays null and size_ zero.
    if (length == 0) {
        return true;
    }
    void* mapped = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED) {
        return Fail(why, "cannot map", path, errno);
    }
    ::madvise(mapped, length, MADV_SEQUENTIAL);
    data_ = mapped;
    size_ = length;
    return true;
}

void MappedFile::DropPagesBefore(std::uint64_t offset) {
    static const std::uint64_t kPage = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    // Rounds down to a whole page and clamps to the mapping: with 4096-byte pages and offset
    // 10000, end is 8192.
    const std::uint64_t end = std::min(offset, size_) / kPage * kPage;
    // dropped_ only grows, so a smaller offset, or a repeated one, does nothing.
    if (data_ == nullptr || end <= dropped_) {
        return;
    }
    // Private and never written: dropped pages come back from the file if they are read again.
    ::madvise(static_cast<char*>(data_) + dropped_, end - dropped_, MADV_DONTNEED);
    dropped_ = end;
}

void MappedFile::Unmap() {
    if (data_ != nullptr) {
        ::munmap(data_, size_);
    }
    data_ = nullptr;
    size_ = 0;
    // Resetting dropped_ lets the next mapping start dropping from its first page.
    dropped_ = 0;
}

}  // namespace nvse::platform
