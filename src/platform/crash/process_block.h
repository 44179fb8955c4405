// The hand-over block between a process and its crash reporter: a block of the process's own
// memory (fresh anonymous pages, zero-filled, touched only where written) that the reporter,
// which may trace the process, reads from outside as it reads the rest of the crashed process,
// and writes its answer into. Being the process's own, a child forked from it gets its copy.
#ifndef NVSE_PLATFORM_CRASH_PROCESS_BLOCK_H_
#define NVSE_PLATFORM_CRASH_PROCESS_BLOCK_H_

#include <cstddef>
#include <cstdint>

namespace nvse::platform {

// Made once and kept for the process's life by its owner.
class ProcessBlock {
  public:
    ProcessBlock() = default;
    ~ProcessBlock();
    ProcessBlock(const ProcessBlock&) = delete;
    ProcessBlock& operator=(const ProcessBlock&) = delete;

    // A new zero-filled block of size bytes.
    bool Map(std::size_t size);

    void* data() const { return data_; }
    std::uintptr_t address() const { return reinterpret_cast<std::uintptr_t>(data_); }

  private:
    void* data_ = nullptr;
    std::size_t size_ = 0;
};

// The reporter's side: copies size bytes at address in process pid, or writes them there; false
// unless every byte was copied.
bool ReadProcessBlock(int pid, std::uintptr_t address, void* buffer, std::size_t size);
bool WriteProcessBlock(int pid, std::uintptr_t address, const void* bytes, std::size_t size);

// The process that started this one (for the reporter: the crashed process).
int ParentProcessId();

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_CRASH_PROCESS_BLOCK_H_
