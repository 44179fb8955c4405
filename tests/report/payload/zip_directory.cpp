/*
 * Reads a zip archive's central directory by working back from the end. The
 * end-of-central-directory record is found in the file's tail, a zip64 locator just before it
 * replaces the entry count and directory offset, and then each central header is read in turn.
 * File reads at absolute offsets and trims short reads, so every record's size is checked before
 * Little decodes its fields. ApplyZip64 fills in saturated 32-bit values from the zip64 extra
 * field, and each entry's local header is read to confirm its signature and take its extra length.
 * The result is valid only when every entry was read; otherwise it holds the entries found so far
 * and a reason.
 */
#include "report/payload/zip_directory.h"

#include <fstream>

namespace nvse::testing {
namespace {

// Record signatures from the zip format, each compared with four little-endian bytes read by
// Little.
constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr std::uint32_t kZip64EndLocator = 0x07064b50;
constexpr std::uint32_t kZip64End = 0x06064b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kLocalHeader = 0x04034b50;

// Builds the value little-endian, from the last byte down: 50 4B 05 06 gives 0x06054B50. Nothing
// here checks bounds, so callers check at + size first.
std::uint64_t Little(const std::string& bytes, std::size_t at, int size) {
    std::uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

class File {
  public:
    // The size comes from one seek to the end; a stream that failed to open is caught by ok()
    // before size() is used.
    explicit File(const std::string& path) : in_(path, std::ios::binary) {
        in_.seekg(0, std::ios::end);
        size_ = static_cast<std::uint64_t>(in_.tellg());
    }
    bool ok() const { return static_cast<bool>(in_); }
    std::uint64_t size() const { return size_; }
    std::string Read(std::uint64_t at, std::size_t count) {
        std::string bytes(count, '\0');
        // Clears any eof or fail state left by an earlier short read, which would otherwise make
        // this seek and read do nothing.
        in_.clear();
        in_.seekg(static_cast<std::streamoff>(at));
        in_.read(bytes.data(), static_cast<std::streamsize>(count));
        // Trimmed to what was actually read, so a read past the end returns fewer bytes and
        // callers test the size.
        bytes.resize(static_cast<std::size_t>(in_.gcount()));
        return bytes;
    }

  private:
    std::ifstream in_;
    std::uint64_t size_ = 0;
};

// Fills the 64-bit values of a zip64 field for the 32-bit fields that hold 0xFFFFFFFF.
void ApplyZip64(ZipEntry& entry, std::uint32_t compressed32, std::uint32_t uncompressed32,
                std::uint32_t offset32) {
    const std::string extra(entry.extra.begin(), entry.extra.end());
    // Walks records of a 2-byte ID, a 2-byte length and that many bytes, stopping when no whole
    // 4-byte record head is left.
    for (std::size_t at = 0; at + 4 <= extra.size();) {
        const auto id = static_cast<std::uint16_t>(Little(extra, at, 2));
        const auto length = static_cast<std::size_t>(Little(extra, at + 2, 2));
        if (id == 0x0001) {
            entry.zip64 = true;
            std::size_t field = at + 4;
            // The zip64 field holds only the values whose 32-bit field is saturated, in the fixed
            // order uncompressed size, compressed size, offset, so field advances only past those
            // present. For example, with only the offset saturated, the offset is the first 8
            // bytes.
            if (uncompressed32 == 0xFFFFFFFF && field + 8 <= extra.size()) {
                entry.uncompressedSize = Little(extra, field, 8);
                field += 8;
            }
            if (compressed32 == 0xFFFFFFFF && field + 8 <= extra.size()) {
                entry.compressedSize = Little(extra, field, 8);
                field += 8;
            }
            if (offset32 == 0xFFFFFFFF && field + 8 <= extra.size()) {
                entry.localHeaderOffset = Little(extra, field, 8);
            }
        }
        // Skips by the declared length for other IDs too, so a later zip64 field is still found.
        at += 4 + length;
    }
}

}  // namespace

ZipDirectory ReadZipDirectory(const std::string& path) {
    ZipDirectory directory;
    File file(path);
    // 22 bytes is the smallest end-of-central-directory record, one with an empty comment.
    if (!file.ok() || file.size() < 22) {
        directory.error = "no archive";
        return directory;
    }
    // 65557 is that 22-byte record plus the largest possible 65535-byte comment, so the record
    // must lie within this tail.
    const std::uint64_t tailSize = file.size() < 65557 ? file.size() : 65557;
    const std::string tail = file.Read(file.size() - tailSize, static_cast<std::size_t>(tailSize));
    std::size_t end = std::string::npos;
    // Starts at the last position where a whole 22-byte record fits and scans back, so the match
    // nearest the end wins; for a 100-byte file it tries offset 78 first.
    for (std::size_t at = tail.size() - 22 + 1; at-- > 0;) {
        if (Little(tail, at, 4) == kEndOfDirectory) {
            end = at;
            break;
        }
    }
    if (end == std::string::npos) {
        directory.error = "no end of central directory";
        return directory;
    }
    // The total entry count is at +10, the central-directory offset at +16 and the archive comment
    // length at +20.
    std::uint64_t count = Little(tail, end + 10, 2);
    std::uint64_t offset = Little(tail, end + 16, 4);
    directory.commentLength = static_cast<std::uint16_t>(Little(tail, end + 20, 2));
    // The zip64 locator is a 20-byte record directly before the end record. Its bytes 8 to 15 give
    // the position of the zip64 end record, whose count and offset replace the 16-bit and 32-bit
    // ones.
    if (end >= 20 && Little(tail, end - 20, 4) == kZip64EndLocator) {
        const std::uint64_t zip64End = Little(tail, end - 20 + 8, 8);
        const std::string record = file.Read(zip64End, 56);
        if (record.size() < 56 || Little(record, 0, 4) != kZip64End) {
            directory.error = "bad zip64 end of central directory";
            return directory;
        }
        count = Little(record, 32, 8);
        offset = Little(record, 48, 8);
    }
    // Headers follow one another from the directory offset: 46 fixed bytes, then the name, the
    // extra field and the comment.
    std::uint64_t at = offset;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::string header = file.Read(at, 46);
        if (header.size() < 46 || Little(header, 0, 4) != kCentralHeader) {
            directory.error = "bad central header " + std::to_string(i);
            return directory;
        }
        ZipEntry entry;
        entry.versionNeeded = static_cast<std::uint16_t>(Little(header, 6, 2));
        entry.flags = static_cast<std::uint16_t>(Little(header, 8, 2));
        entry.method = static_cast<std::uint16_t>(Little(header, 10, 2));
        entry.dosTime = static_cast<std::uint16_t>(Little(header, 12, 2));
        entry.dosDate = static_cast<std::uint16_t>(Little(header, 14, 2));
        entry.crc = static_cast<std::uint32_t>(Little(header, 16, 4));
        const auto compressed32 = static_cast<std::uint32_t>(Little(header, 20, 4));
        const auto uncompressed32 = static_cast<std::uint32_t>(Little(header, 24, 4));
        const auto nameLength = static_cast<std::size_t>(Little(header, 28, 2));
        const auto extraLength = static_cast<std::size_t>(Little(header, 30, 2));
        entry.commentLength = static_cast<std::uint16_t>(Little(header, 32, 2));
        entry.internalAttributes = static_cast<std::uint16_t>(Little(header, 36, 2));
        entry.externalAttributes = static_cast<std::uint32_t>(Little(header, 38, 4));
        const auto offset32 = static_cast<std::uint32_t>(Little(header, 42, 4));
        // The 32-bit values stand until ApplyZip64 replaces saturated ones, so the local header is
        // looked up at the 64-bit offset when there is one.
        entry.compressedSize = compressed32;
        entry.uncompressedSize = uncompressed32;
        entry.localHeaderOffset = offset32;
        entry.name = file.Read(at + 46, nameLength);
        const std::string extra = file.Read(at + 46 + nameLength, extraLength);
        entry.extra.assign(extra.begin(), extra.end());
        ApplyZip64(entry, compressed32, uncompressed32, offset32);
        // The 30-byte local header confirms the offset and gives its own extra length at +28,
        // which can differ from the central one.
        const std::string local = file.Read(entry.localHeaderOffset, 30);
        if (local.size() < 30 || Little(local, 0, 4) != kLocalHeader) {
            directory.error = "bad local header " + std::to_string(i);
            return directory;
        }
        entry.localExtraLength = static_cast<std::uint16_t>(Little(local, 28, 2));
        directory.entries.push_back(entry);
        at += 46 + nameLength + extraLength + entry.commentLength;
    }
    // Reached only when every counted entry passed; an archive with a count of 0 is valid with no
    // entries.
    directory.valid = true;
    return directory;
}

}  // namespace nvse::testing
