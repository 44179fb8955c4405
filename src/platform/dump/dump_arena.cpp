/*
 * A bump allocator over one anonymous mapping, given as a pmr memory resource. Deallocation does
 * nothing, so memory comes back only when the arena is destroyed. ReserveDumpArena picks the
 * largest size that maps.
 */
#include "platform/dump/dump_arena.h"

#include <sys/mman.h>
#include <unistd.h>

#include <new>

namespace nvse::platform {

DumpArena::DumpArena(std::size_t size) {
    // MAP_NORESERVE reserves address space without committing memory up front.
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (block != MAP_FAILED) {
        base_ = static_cast<char*>(block);
        size_ = size;
        // Never part of a dump or core file of this process.
        madvise(block, size, MADV_DONTDUMP);
    }
}

DumpArena::~DumpArena() {
    if (base_ != nullptr) {
        munmap(base_, size_);
    }
}

void* DumpArena::do_allocate(std::size_t bytes, std::size_t alignment) {
    // The offset is rounded up to alignment, which must be a power of two. For example, used_ 10
    // with alignment 8 gives start 16.
    const std::size_t start = (used_ + alignment - 1) & ~(alignment - 1);
    // The check compares bytes with size_ - start, not start + bytes with size_, so a huge request
    // cannot wrap around.
    if (base_ == nullptr || start > size_ || bytes > size_ - start) {
        if (inHelper_) {
            _exit(kArenaExhaustedStatus);
        }
        throw std::bad_alloc();
    }
    used_ = start + bytes;
    return base_ + start;
}

void ReserveDumpArena(std::optional<DumpArena>* arena) {
    constexpr std::size_t kSizes[] = {std::size_t{1} << 30, std::size_t{256} << 20,
                                      std::size_t{64} << 20};
    for (std::size_t size : kSizes) {
        // A smaller size is tried only while there is no valid arena yet. Emplacing replaces the
        // failed one.
        if (!*arena || !(*arena)->IsValid()) {
            arena->emplace(size);
        }
    }
}

}  // namespace nvse::platform
