// A flag in a page of memory shared with a child process: one side raises it, the other reads
// it without a system call. The page is an anonymous memory file handed to the child as a
// descriptor, so no name in the file system can be taken or guessed.
#ifndef NVSE_PLATFORM_PROCESS_SHARED_FLAG_H_
#define NVSE_PLATFORM_PROCESS_SHARED_FLAG_H_

#include <cstdint>
#include <optional>

namespace nvse::common {

class SharedFlag {
  public:
    // A new flag, lowered, with a close-on-exec descriptor of 3 or above to hand to a child.
    static std::optional<SharedFlag> Create();
    // Maps the flag behind descriptor fd (given by the parent) and closes fd.
    static std::optional<SharedFlag> Attach(int fd);

    SharedFlag(SharedFlag&& other) noexcept;
    SharedFlag& operator=(SharedFlag&& other) noexcept;
    SharedFlag(const SharedFlag&) = delete;
    SharedFlag& operator=(const SharedFlag&) = delete;
    ~SharedFlag();

    // The descriptor to hand to a child; -1 once attached or released.
    int Descriptor() const { return fd_; }
    void Raise();
    void Lower();
    bool IsRaised() const;

  private:
    SharedFlag(int fd, std::uint32_t* word) : fd_(fd), word_(word) {}
    void Release();

    int fd_ = -1;
    std::uint32_t* word_ = nullptr;
};

}  // namespace nvse::common

#endif  // NVSE_PLATFORM_PROCESS_SHARED_FLAG_H_
