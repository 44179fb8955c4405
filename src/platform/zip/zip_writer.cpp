/*
 * Writes ZIP archives through minizip. ZipWriter opens the archive file itself and hands it to
 * minizip through the Stream callbacks, and ArchiveSourceFile reads source files through a
 * descriptor that accepts only regular files. Each entry's data is compressed here by the
 * Deflater. The compressed bytes go to minizip in raw mode, and the entry is then closed with the
 * CRC-32 and uncompressed size counted here. Calls go Create, then OpenEntry, any number of Write
 * calls and CloseEntry for each entry, then Close. Device and inode numbers recorded on both sides
 * let IsArchive tell when a source file is the archive being written.
 */
#include "platform/zip/zip_writer.h"

#include <errno.h>
#include <fcntl.h>
#include <minizip/ioapi.h>
#include <minizip/zip.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>

namespace nvse::platform {

namespace {

// Passed both to deflateInit2 and to the entry header, so the header names the level actually
// used.
constexpr int kCompressionLevel = 9;
// General purpose bit 11 of a ZIP entry, which marks its name as UTF-8.
constexpr unsigned long kUtf8NameFlag = 0x800;
// Deflated bytes are handed on in pieces of this size.
constexpr std::size_t kDeflatedChunk = 16384;

// Date goes in the high 16 bits (years since 1980 in bits 9–15, month 1–12 in bits 5–8, day in
// bits 0–4), time in the low 16 bits (hour, minute, seconds halved). Hour 10, minute 20, second 31
// gives (10<<11)|(20<<5)|15 = 21135, so odd seconds drop by one.
std::uint32_t PackDos(const struct tm& local) {
    const auto date = static_cast<std::uint32_t>(((local.tm_year + 1900 - 1980) << 9) |
                                                 ((local.tm_mon + 1) << 5) | local.tm_mday);
    const auto time = static_cast<std::uint32_t>((local.tm_hour << 11) | (local.tm_min << 5) |
                                                 (local.tm_sec / 2));
    return (date << 16) | time;
}

bool HasHighBytes(const std::string& text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) > 0x7F) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Uses the local time zone. The year field holds only offsets 0–127 from 1980, so earlier times
// become offset 0, month 1, day 1 at midnight, and later ones become offset 127, month 12, day 31
// at 23:59:58.
std::optional<std::uint32_t> DosDateTimeOf(std::int64_t seconds) {
    const auto time = static_cast<time_t>(seconds);
    struct tm local;
    // Fails, for example, when the seconds do not fit the calendar localtime_r can represent.
    if (localtime_r(&time, &local) == nullptr) {
        return std::nullopt;
    }
    const int year = local.tm_year + 1900;
    if (year < 1980) {
        return (((0u << 9) | (1u << 5) | 1u) << 16);
    }
    if (year > 2107) {
        return (((127u << 9) | (12u << 5) | 31u) << 16) | ((23u << 11) | (59u << 5) | 29u);
    }
    return PackDos(local);
}

// --- ArchiveSourceFile ----------------------------------------------------------------------

ArchiveSourceFile::~ArchiveSourceFile() {
    Close();
}

bool ArchiveSourceFile::Open(const std::string& path) {
    // Releases any earlier descriptor, so one object can be reopened on another path.
    Close();
    // Without O_NONBLOCK a FIFO would wait for a writer before fstat could refuse it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    struct stat status;
    // Directories, devices, FIFOs and sockets are refused here, and their descriptor is closed.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return false;
    }
    // Blocking mode is restored once the file is known to be regular. If F_GETFL fails, the flag
    // is left as it was.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    fd_ = fd;
    // Size, modification time and identity come from the same fstat as the type check, so they
    // describe the opened file rather than whatever the path names later.
    size_ = static_cast<std::uint64_t>(status.st_size);
    modificationTime_ = static_cast<std::int64_t>(status.st_mtim.tv_sec);
    device_ = static_cast<std::uint64_t>(status.st_dev);
    inode_ = static_cast<std::uint64_t>(status.st_ino);
    return true;
}

// Null when no file is open or local time conversion fails.
std::optional<std::uint32_t> ArchiveSourceFile::DosModificationTime() const {
    if (fd_ < 0) {
        return std::nullopt;
    }
    return DosDateTimeOf(modificationTime_);
}

// Retries on EINTR. Returns the byte count, which may be short, 0 at end of file, or -1 on any
// other error.
std::int64_t ArchiveSourceFile::Read(void* buffer, std::size_t size) {
    for (;;) {
        const ssize_t count = ::read(fd_, buffer, size);
        if (count >= 0) {
            return static_cast<std::int64_t>(count);
        }
        if (errno != EINTR) {
            return -1;
        }
    }
}

void ArchiveSourceFile::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

// --- ZipWriter ------------------------------------------------------------------------------

// The archive file as minizip sees it: the descriptor made by Create, read and written through
// the callbacks below (minizip itself never opens a path).
struct ZipWriter::Stream {
    int fd = -1;
    bool failed = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    // The "name" minizip passes is the Stream pointer given to zipOpen2_64. It comes back as the
    // handle every other callback receives.
    static voidpf ZCALLBACK OpenFile(voidpf /*opaque*/, const void* name, int /*mode*/) {
        return const_cast<void*>(name);
    }
    // Reads until size bytes arrive or end of file. EINTR adds nothing and retries. A hard error
    // sets failed and returns the bytes read so far.
    static uLong ZCALLBACK ReadFile(voidpf /*opaque*/, voidpf stream, void* buffer, uLong size) {
        auto* self = static_cast<Stream*>(stream);
        std::size_t done = 0;
        while (done < size) {
            const ssize_t count = ::read(self->fd, static_cast<char*>(buffer) + done, size - done);
            if (count == 0) {
                break;
            }
            if (count < 0 && errno != EINTR) {
                self->failed = true;
                break;
            }
            done += count > 0 ? static_cast<std::size_t>(count) : 0;
        }
        return static_cast<uLong>(done);
    }
    // A zero-byte write also counts as failure, so the loop cannot spin without progress.
    static uLong ZCALLBACK WriteFile(voidpf /*opaque*/, voidpf stream, const void* buffer,
                                     uLong size) {
        auto* self = static_cast<Stream*>(stream);
        std::size_t done = 0;
        while (done < size) {
            const ssize_t count =
                ::write(self->fd, static_cast<const char*>(buffer) + done, size - done);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count <= 0) {
                self->failed = true;
                break;
            }
            done += static_cast<std::size_t>(count);
        }
        return static_cast<uLong>(done);
    }
    static ZPOS64_T ZCALLBACK Tell(voidpf /*opaque*/, voidpf stream) {
        const off_t position = ::lseek(static_cast<Stream*>(stream)->fd, 0, SEEK_CUR);
        return position < 0 ? static_cast<ZPOS64_T>(-1) : static_cast<ZPOS64_T>(position);
    }
    // Any origin other than current or end is treated as SEEK_SET.
    static long ZCALLBACK Seek(voidpf /*opaque*/, voidpf stream, ZPOS64_T offset, int origin) {
        int whence = SEEK_SET;
        if (origin == ZLIB_FILEFUNC_SEEK_CUR) {
            whence = SEEK_CUR;
        } else if (origin == ZLIB_FILEFUNC_SEEK_END) {
            whence = SEEK_END;
        }
        auto* self = static_cast<Stream*>(stream);
        if (::lseek(self->fd, static_cast<off_t>(offset), whence) < 0) {
            self->failed = true;
            return -1;
        }
        return 0;
    }
    // Also reports failures from earlier callbacks, so zipClose's result covers write errors.
    // Resetting fd keeps ZipWriter::Close from closing it again.
    static int ZCALLBACK CloseFile(voidpf /*opaque*/, voidpf stream) {
        auto* self = static_cast<Stream*>(stream);
        const int result = ::close(self->fd);
        self->fd = -1;
        return result == 0 && !self->failed ? 0 : -1;
    }
    static int ZCALLBACK TestError(voidpf /*opaque*/, voidpf stream) {
        return static_cast<Stream*>(stream)->failed ? 1 : 0;
    }
};

// One raw deflate stream (no zlib header), reset for every entry, with the entry's CRC-32 and
// size.
struct ZipWriter::Deflater {
    z_stream stream{};
    bool ready = false;
    bool inEntry = false;
    uLong crc = 0;
    std::uint64_t size = 0;
    unsigned char out[kDeflatedChunk];

    // The first call sets up a raw deflate stream (negative window bits, no zlib header); later
    // calls reset it. A failed reset ends the stream, so the next Begin initialises it afresh. CRC
    // and size restart for each entry.
    bool Begin() {
        if (!ready) {
            std::memset(&stream, 0, sizeof stream);
            ready = deflateInit2(&stream, kCompressionLevel, Z_DEFLATED, -MAX_WBITS, DEF_MEM_LEVEL,
                                 Z_DEFAULT_STRATEGY) == Z_OK;
        } else if (deflateReset(&stream) != Z_OK) {
            deflateEnd(&stream);
            ready = false;
        }
        crc = crc32(0L, Z_NULL, 0);
        size = 0;
        inEntry = ready;
        return ready;
    }
    ~Deflater() {
        if (ready) {
            deflateEnd(&stream);
        }
    }
};

ZipWriter::ZipWriter()
    : stream_(std::make_unique<Stream>()), deflater_(std::make_unique<Deflater>()) {}

ZipWriter::~ZipWriter() {
    Close();
}

bool ZipWriter::Create(const std::string& path) {
    if (zip_ != nullptr || stream_->fd >= 0) {
        return false;
    }
    // unlink never follows a link: an old archive, or a link planted in its place, goes.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return false;
    }
    // O_EXCL with O_NOFOLLOW fails if anything has appeared at the path since the unlink. Mode
    // 0600 leaves the file to its owner.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    struct stat status;
    // When fstat fails, device and inode keep their earlier values.
    if (::fstat(fd, &status) == 0) {
        stream_->device = static_cast<std::uint64_t>(status.st_dev);
        stream_->inode = static_cast<std::uint64_t>(status.st_ino);
    }
    stream_->fd = fd;
    stream_->failed = false;

    zlib_filefunc64_def functions;
    std::memset(&functions, 0, sizeof functions);
    functions.zopen64_file = &Stream::OpenFile;
    functions.zread_file = &Stream::ReadFile;
    functions.zwrite_file = &Stream::WriteFile;
    functions.ztell64_file = &Stream::Tell;
    functions.zseek64_file = &Stream::Seek;
    functions.zclose_file = &Stream::CloseFile;
    functions.zerror_file = &Stream::TestError;
    functions.opaque = nullptr;
    // The Stream pointer stands in for the path; OpenFile returns it. On failure the new file is
    // closed and unlinked.
    zip_ = zipOpen2_64(stream_.get(), APPEND_STATUS_CREATE, nullptr, &functions);
    if (zip_ == nullptr) {
        ::close(stream_->fd);
        stream_->fd = -1;
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

// Same device and inode while the archive is open means reading this source would read the archive
// itself.
bool ZipWriter::IsArchive(const ArchiveSourceFile& file) const {
    return stream_->fd >= 0 && file.fd_ >= 0 && file.device_ == stream_->device &&
           file.inode_ == stream_->inode;
}

// Refused while an entry is open. The argument 1 after the level selects raw mode, so minizip
// stores the bytes Write hands it as they are. inEntry ends up as minizip's result, overriding
// what Begin set.
bool ZipWriter::OpenEntry(const std::string& name, std::uint32_t dosDateTime, bool zip64) {
    if (zip_ == nullptr || deflater_->inEntry || !deflater_->Begin()) {
        return false;
    }
    zip_fileinfo info;
    std::memset(&info, 0, sizeof info);
    info.dosDate = dosDateTime;
    const unsigned long flags = HasHighBytes(name) ? kUtf8NameFlag : 0;
    const int opened = zipOpenNewFileInZip4_64(
        zip_, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, kCompressionLevel,
        1, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0, flags, zip64 ? 1 : 0);
    deflater_->inEntry = opened == ZIP_OK;
    return deflater_->inEntry;
}

// Runs the deflater over its pending input and hands every deflated piece to the entry.
bool ZipWriter::Deflate(int flush) {
    // Each pass gives deflate a fresh 16384-byte buffer and writes what it produced. With Z_FINISH
    // it loops until Z_STREAM_END; otherwise it stops once deflate leaves buffer space, which
    // means all input was taken.
    z_stream& stream = deflater_->stream;
    for (;;) {
        stream.next_out = deflater_->out;
        stream.avail_out = static_cast<uInt>(kDeflatedChunk);
        const int result = deflate(&stream, flush);
        if (result == Z_STREAM_ERROR) {
            return false;
        }
        const auto produced = static_cast<unsigned>(kDeflatedChunk - stream.avail_out);
        if (produced > 0 && zipWriteInFileInZip(zip_, deflater_->out, produced) != ZIP_OK) {
            return false;
        }
        if (flush == Z_FINISH ? result == Z_STREAM_END : stream.avail_out != 0) {
            // Write errors reached minizip only through the callbacks' failed flag, so they are
            // checked here.
            return !stream_->failed;
        }
    }
}

bool ZipWriter::Write(const void* data, std::size_t size) {
    if (zip_ == nullptr || !deflater_->inEntry) {
        return false;
    }
    const auto* bytes = static_cast<const Bytef*>(data);
    while (size > 0) {
        // Input goes in pieces of at most 65536 bytes, which always fit uInt. CRC and size count
        // uncompressed bytes, as the entry header needs.
        const auto piece = static_cast<uInt>(size < kDeflatedChunk * 4 ? size : kDeflatedChunk * 4);
        deflater_->crc = crc32(deflater_->crc, bytes, piece);
        deflater_->size += piece;
        deflater_->stream.next_in = const_cast<Bytef*>(bytes);
        deflater_->stream.avail_in = piece;
        if (!Deflate(Z_NO_FLUSH)) {
            return false;
        }
        bytes += piece;
        size -= piece;
    }
    return true;
}

bool ZipWriter::CloseEntry() {
    if (zip_ == nullptr || !deflater_->inEntry) {
        return false;
    }
    // Cleared first so that even a failed close lets the next OpenEntry start.
    deflater_->inEntry = false;
    deflater_->stream.next_in = nullptr;
    deflater_->stream.avail_in = 0;
    const bool finished = Deflate(Z_FINISH);
    // Called even when deflate failed, so minizip still closes its entry. Raw mode needs the
    // uncompressed size and CRC from here.
    const int result = zipCloseFileInZipRaw64(zip_, deflater_->size, deflater_->crc);
    return result == ZIP_OK && finished && !stream_->failed;
}

bool ZipWriter::Close() {
    // False when no archive is open, including a second Close.
    if (zip_ == nullptr) {
        return false;
    }
    // Writes the central directory and runs CloseFile. The close below only handles a descriptor
    // CloseFile left open.
    const int result = zipClose(zip_, nullptr);
    zip_ = nullptr;
    if (stream_->fd >= 0) {
        ::close(stream_->fd);
        stream_->fd = -1;
    }
    return result == ZIP_OK;
}

}  // namespace nvse::platform
