/*
 * Creates and maps the shared page. Create makes an anonymous memory file, moves its descriptor
 * above the standard streams, sizes it to one page and maps it, keeping the descriptor for the
 * child. Attach, in the child, maps the descriptor it was given, closes it and keeps only the
 * mapping. The flag is the first 32-bit word of the page, stored with release and loaded with
 * acquire through atomic_ref.
 */
#include "common/shared_flag.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <utility>

namespace nvse::common {

namespace {

constexpr std::size_t kPageBytes = 4096;

std::uint32_t* MapWord(int fd) {
    void* page = ::mmap(nullptr, kPageBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return page == MAP_FAILED ? nullptr : static_cast<std::uint32_t*>(page);
}

}  // namespace

std::optional<SharedFlag> SharedFlag::Create() {
    int fd = ::memfd_create("nvse-flag", MFD_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    // Descriptors 0 to 2 are the child's standard streams; a flag there would be overwritten
    // when the child's streams are set up.
    if (fd < 3) {
        // The duplicate is taken before the original is closed, so it cannot land on the same low
        // number; if duplication fails, moved is -1 and the check below returns.
        const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
        ::close(fd);
        fd = moved;
    }
    if (fd < 0) {
        return std::nullopt;
    }
    // ftruncate fills the new page with zero bytes, which is why a created flag starts lowered.
    std::uint32_t* word = ::ftruncate(fd, kPageBytes) == 0 ? MapWord(fd) : nullptr;
    if (word == nullptr) {
        ::close(fd);
        return std::nullopt;
    }
    return SharedFlag(fd, word);
}

std::optional<SharedFlag> SharedFlag::Attach(int fd) {
    struct stat info {};
    // A file shorter than one page is refused before mapping, since touching a mapped page past
    // the file's end would fault.
    if (fd < 0 || ::fstat(fd, &info) != 0 || info.st_size < static_cast<off_t>(kPageBytes)) {
        return std::nullopt;
    }
    std::uint32_t* word = MapWord(fd);
    ::close(fd);
    if (word == nullptr) {
        return std::nullopt;
    }
    // fd_ is -1, so Release only unmaps and Descriptor reports nothing to pass on.
    return SharedFlag(-1, word);
}

SharedFlag::SharedFlag(SharedFlag&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), word_(std::exchange(other.word_, nullptr)) {}

SharedFlag& SharedFlag::operator=(SharedFlag&& other) noexcept {
    if (this != &other) {
        Release();
        // The source is left holding -1 and null, so its destructor releases nothing.
        fd_ = std::exchange(other.fd_, -1);
        word_ = std::exchange(other.word_, nullptr);
    }
    return *this;
}

SharedFlag::~SharedFlag() {
    Release();
}

void SharedFlag::Release() {
    if (word_ != nullptr) {
        ::munmap(word_, kPageBytes);
        word_ = nullptr;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void SharedFlag::Raise() {
    std::atomic_ref<std::uint32_t>(*word_).store(1, std::memory_order_release);
}

void SharedFlag::Lower() {
    std::atomic_ref<std::uint32_t>(*word_).store(0, std::memory_order_release);
}

bool SharedFlag::IsRaised() const {
    return std::atomic_ref<std::uint32_t>(*word_).load(std::memory_order_acquire) != 0;
}

}  // namespace nvse::common
