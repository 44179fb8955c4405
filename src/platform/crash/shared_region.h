// A block of memory in an anonymous in-memory file: mapped into this process and inherited by a
// program it starts, which maps the same file descriptor. Made once, kept for the process's
// life by its owner.
#ifndef NVSE_PLATFORM_CRASH_SHARED_REGION_H_
#define NVSE_PLATFORM_CRASH_SHARED_REGION_H_

#include <cstddef>

namespace nvse::platform {

class SharedRegion {
  public:
    SharedRegion() = default;
    ~SharedRegion();
    SharedRegion(const SharedRegion&) = delete;
    SharedRegion& operator=(const SharedRegion&) = delete;

    // A new zero-filled region of size bytes (close-on-exec descriptor).
    bool Create(const char* name, std::size_t size);
    // Maps an inherited descriptor (the started program's side); takes it over.
    bool Attach(int descriptor, std::size_t size);

    void* data() const { return data_; }
    std::size_t size() const { return size_; }
    int descriptor() const { return descriptor_; }

  private:
    void* data_ = nullptr;
    std::size_t size_ = 0;
    int descriptor_ = -1;
};

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_CRASH_SHARED_REGION_H_
