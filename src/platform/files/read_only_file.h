// A regular file read piece by piece from the start: opened read-only, never through a link,
// never read whole into memory.
#ifndef NVSE_PLATFORM_FILES_READ_ONLY_FILE_H_
#define NVSE_PLATFORM_FILES_READ_ONLY_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace nvse::platform {

class ReadOnlyFile {
  public:
    ReadOnlyFile() = default;
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // Opens path (O_RDONLY | O_NOFOLLOW); false with the reason in *why when path is a link,
    // not a regular file, or cannot be opened.
    bool Open(const std::string& path, std::string* why = nullptr);
    bool IsOpen() const { return fd_ >= 0; }
    std::uint64_t Size() const { return size_; }

    // Reads up to size bytes at the current position; the count (0 at the end), or -1 on a
    // read error.
    std::int64_t Read(char* buffer, std::size_t size);
    // Goes back to the first byte; false on error.
    bool Rewind();
    void Close();

  private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_FILES_READ_ONLY_FILE_H_
