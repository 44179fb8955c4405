// Memory for the dump writer's helper process, which must not use the heap: after a raw
// clone of a multi-threaded process the heap's locks may be held by threads that do not exist
// in the copy. The arena is mapped before the clone; allocations only move a pointer forward.
#ifndef NVSE_PLATFORM_DUMP_DUMP_ARENA_H_
#define NVSE_PLATFORM_DUMP_DUMP_ARENA_H_

#include <cstddef>
#include <memory_resource>
#include <optional>

namespace nvse::platform {

class DumpArena final : public std::pmr::memory_resource {
  public:
    // Reserves size bytes of address space (pages are only backed when touched).
    explicit DumpArena(std::size_t size);

    // In the helper process a full arena ends the process; in the writing process itself it
    // throws std::bad_alloc instead.
    void SetInHelperProcess(bool inHelper) { inHelper_ = inHelper; }
    ~DumpArena() override;
    DumpArena(const DumpArena&) = delete;
    DumpArena& operator=(const DumpArena&) = delete;

    bool IsValid() const { return base_ != nullptr; }
    std::size_t Used() const { return used_; }

  private:
    // When the arena is full the helper process ends (exit status kArenaExhaustedStatus): it
    // has no heap to fall back on and must not throw.
    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void*, std::size_t, std::size_t) override {}
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }

    char* base_ = nullptr;
    std::size_t size_ = 0;
    std::size_t used_ = 0;
    bool inHelper_ = false;
};

inline constexpr int kArenaExhaustedStatus = 97;

// Emplaces into arena the largest arena that can be reserved (1 GiB of address space, else
// 256 MiB, else 64 MiB: smaller sizes when the address space or the commit limit is tight);
// arena->IsValid() is false when none could.
void ReserveDumpArena(std::optional<DumpArena>* arena);

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_DUMP_DUMP_ARENA_H_
