// A zip archive written with minizip (deflate) into a file created here, and the files read
// into its entries. Memory use does not depend on the size of the files.
#ifndef NVSE_PLATFORM_ZIP_ZIP_WRITER_H_
#define NVSE_PLATFORM_ZIP_ZIP_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace nvse::platform {

// Entries of this size or more need the zip64 extension.
inline constexpr std::uint64_t kZip64Threshold = 0xFFFFFFFFu;

// A packed DOS date and time (date in the high 16 bits) of seconds since 1970 in local time.
// Times before 1980 become 1980-01-01 00:00:00, times after 2107 2107-12-31 23:59:58; empty
// when the local time cannot be worked out.
std::optional<std::uint32_t> DosDateTimeOf(std::int64_t seconds);

// A file opened to be copied into an archive entry. A symbolic link is followed (whoever
// listed the path chose it), but only a regular file is accepted; special files are opened
// without blocking and refused.
class ArchiveSourceFile {
  public:
    ArchiveSourceFile() = default;
    ~ArchiveSourceFile();
    ArchiveSourceFile(const ArchiveSourceFile&) = delete;
    ArchiveSourceFile& operator=(const ArchiveSourceFile&) = delete;

    // False when path is missing, unreadable or not a regular file.
    bool Open(const std::string& path);
    std::uint64_t Size() const { return size_; }
    // Last-write time of the open file as a DOS date and time.
    std::optional<std::uint32_t> DosModificationTime() const;
    // Bytes read into buffer (0 at the end of the file), -1 on a read error.
    std::int64_t Read(void* buffer, std::size_t size);
    void Close();

  private:
    friend class ZipWriter;
    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::int64_t modificationTime_ = 0;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
};

class ZipWriter {
  public:
    ZipWriter();
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Creates a new, empty archive at path with mode 0600. Whatever is at path (an old archive
    // or a link) is removed first and the file is then made exclusively, so nothing is ever
    // written through a link. False when it cannot be made.
    bool Create(const std::string& path);
    // True when file is the archive being written.
    bool IsArchive(const ArchiveSourceFile& file) const;
    // Starts an entry: deflate at level 9, the given DOS date and time, no extra data, no
    // comment, zero attributes; zip64 adds the field that sizes of 4 GiB or more need. A name
    // with bytes above 0x7F is marked as UTF-8. The data is deflated here and handed to
    // minizip as it is to be stored, so that minizip marks no entry as text.
    bool OpenEntry(const std::string& name, std::uint32_t dosDateTime, bool zip64);
    bool Write(const void* data, std::size_t size);
    // Ends the entry; false when it could not be written whole.
    bool CloseEntry();
    // Writes the central directory and closes the file; false when either failed.
    bool Close();

  private:
    struct Stream;
    struct Deflater;
    bool Deflate(int flush);

    std::unique_ptr<Stream> stream_;
    std::unique_ptr<Deflater> deflater_;
    void* zip_ = nullptr;
};

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_ZIP_ZIP_WRITER_H_
