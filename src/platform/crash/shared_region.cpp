/*
 * Creates or attaches a shared memory-file mapping. Create sizes a new memfd, and the new bytes
 * read as zero, then hands it to Attach. Attach checks the file's length, maps it shared and
 * read-write, and owns the descriptor from then on, closing it on every failure.
 */
#include "platform/crash/shared_region.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nvse::platform {

SharedRegion::~SharedRegion() {
    if (data_ != nullptr) {
        ::munmap(data_, size_);
    }
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

bool SharedRegion::Create(const char* name, std::size_t size) {
    const int descriptor = ::memfd_create(name, MFD_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    if (::ftruncate(descriptor, static_cast<off_t>(size)) != 0) {
        ::close(descriptor);
        return false;
    }
    return Attach(descriptor, size);
}

bool SharedRegion::Attach(int descriptor, std::size_t size) {
    struct stat status {};
    // A file shorter than size would fault when the mapping past its end is touched, so it is
    // refused.
    if (::fstat(descriptor, &status) != 0 || static_cast<std::size_t>(status.st_size) < size) {
        ::close(descriptor);
        return false;
    }
    void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    if (data == MAP_FAILED) {
        ::close(descriptor);
        return false;
    }
    data_ = data;
    size_ = size;
    descriptor_ = descriptor;
    return true;
}

}  // namespace nvse::platform
