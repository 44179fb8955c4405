// Sequential, buffered writing of a dump file with little-endian fields, plus patching of
// earlier bytes (the header and directory are filled in last). Uses no heap: the buffer is
// the caller's.
#ifndef NVSE_PLATFORM_DUMP_DUMP_FILE_H_
#define NVSE_PLATFORM_DUMP_DUMP_FILE_H_

#include <cstddef>
#include <cstdint>

namespace nvse::platform {

// Creates path for writing: mode 0600, never through a symbolic link (ELOOP), an existing
// file replaced, only a regular file (EINVAL otherwise; a FIFO does not block). -1 with errno
// when it cannot.
int CreateDumpFile(const char* path);

class DumpFile {
  public:
    DumpFile(int fd, char* buffer, std::size_t bufferSize)
        : fd_(fd), buffer_(buffer), capacity_(bufferSize) {}
    DumpFile(const DumpFile&) = delete;
    DumpFile& operator=(const DumpFile&) = delete;

    // Offset in the file of the next byte written.
    std::uint64_t Position() const { return position_; }
    // False once a write has failed (disk full, ...); later writes do nothing.
    bool Ok() const { return ok_; }

    void Write(const void* data, std::size_t size);
    void U8(std::uint8_t value) { Write(&value, 1); }
    void U16(std::uint16_t value) { Write(&value, 2); }
    void U32(std::uint32_t value) { Write(&value, 4); }
    void U64(std::uint64_t value) { Write(&value, 8); }
    void Zeros(std::size_t size);
    void AlignTo(std::size_t alignment);
    // Like Write, but pages of zeros are skipped (left as holes of a sparse file), which
    // saves writing the untouched parts of large memory ranges.
    void WriteSkippingZeroPages(const char* data, std::size_t size);
    // Rewrites bytes that were written before.
    void WriteAt(std::uint64_t offset, const void* data, std::size_t size);
    // Writes what is buffered and gives the file its full length.
    bool Flush();

  private:
    void Skip(std::size_t size);

    int fd_;
    char* buffer_;
    std::size_t capacity_;
    std::size_t used_ = 0;
    std::uint64_t position_ = 0;
    bool ok_ = true;
    bool endsInHole_ = false;
};

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_DUMP_DUMP_FILE_H_
