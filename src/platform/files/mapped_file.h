// A regular file mapped read-only into memory, for handing its bytes to a library that takes a
// pointer and a length without copying them onto the heap.
#ifndef NVSE_PLATFORM_FILES_MAPPED_FILE_H_
#define NVSE_PLATFORM_FILES_MAPPED_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace nvse::platform {

class MappedFile {
  public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Maps the first length bytes of the file at path (opened O_RDONLY | O_NOFOLLOW). False,
    // with the reason in *why, when path is a link or not a regular file, cannot be opened, or
    // is shorter than length. An empty mapping (length 0) succeeds with a null data pointer.
    bool Map(const std::string& path, std::uint64_t length, std::string* why = nullptr);
    const void* data() const { return data_; }
    std::uint64_t size() const { return size_; }
    // Gives back the memory of the whole pages before offset, once they have been read: a long
    // sequential read then keeps only a little of the file resident. The bytes stay readable
    // (they are read from the file again when touched). Call from one thread at a time.
    void DropPagesBefore(std::uint64_t offset);
    void Unmap();

  private:
    void* data_ = nullptr;
    std::uint64_t size_ = 0;
    std::uint64_t dropped_ = 0;
};

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_FILES_MAPPED_FILE_H_
