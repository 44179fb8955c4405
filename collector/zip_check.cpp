#include "zip_check.h"

#include <unzip.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>
#include <vector>

namespace nvse::collector {
namespace {

constexpr std::array<char, 4> kLocalHeader{'P', 'K', '\x03', '\x04'};
constexpr std::size_t kReadChunk = 256 * 1024;
constexpr std::uint64_t kLocalHeaderSize = 30;

// Where an entry's local header starts and how many bytes its header and data take at least.
struct EntrySpan {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

struct ArchiveCloser {
    void operator()(void* archive) const { unzClose(archive); }
};
using Archive = std::unique_ptr<void, ArchiveCloser>;

bool StartsWithLocalHeader(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::array<char, 4> start{};
    return in.read(start.data(), start.size()) && start == kLocalHeader;
}

// Unpacks the current entry, counting its bytes against the limit. Empty text when it is sound.
std::string CheckCurrentEntry(unzFile archive, std::vector<char>& buffer, ZipSummary& summary,
                              std::uint64_t unpackLimit) {
    if (unzOpenCurrentFile(archive) != UNZ_OK) {
        return "an entry cannot be opened";
    }
    int read = 0;
    while ((read = unzReadCurrentFile(archive, buffer.data(),
                                      static_cast<unsigned>(buffer.size()))) > 0) {
        summary.unpackedBytes += static_cast<std::uint64_t>(read);
        if (summary.unpackedBytes > unpackLimit) {
            unzCloseCurrentFile(archive);
            return "the archive unpacks to more than the limit";
        }
    }
    const int closed = unzCloseCurrentFile(archive);
    if (read < 0) {
        return "an entry cannot be unpacked";
    }
    return closed == UNZ_OK ? std::string() : std::string("an entry fails its CRC check");
}

std::uint64_t LittleEndian(const unsigned char* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

// The local header offset of the central directory entry at entryAt (a Zip64 offset is taken from
// the entry's extra field). Zero when it cannot be read.
std::uint64_t LocalHeaderOffset(std::ifstream& in, std::uint64_t entryAt,
                                const unz_file_info64& info) {
    constexpr std::uint64_t kFixedSize = 46;
    constexpr std::uint64_t kNotHere = 0xFFFFFFFF;
    std::vector<unsigned char> entry(kFixedSize + info.size_filename + info.size_file_extra);
    in.clear();
    in.seekg(static_cast<std::streamoff>(entryAt));
    if (!in.read(reinterpret_cast<char*>(entry.data()),
                 static_cast<std::streamsize>(entry.size()))) {
        return 0;
    }
    const std::uint64_t offset = LittleEndian(&entry[42], 4);
    if (offset != kNotHere) {
        return offset;
    }
    // Zip64 extra field: the 64-bit values present are those whose 32-bit fields are full.
    std::size_t at = kFixedSize + info.size_filename;
    while (at + 4 <= entry.size()) {
        const auto id = LittleEndian(&entry[at], 2);
        const auto size = LittleEndian(&entry[at + 2], 2);
        if (id == 1) {
            std::size_t field = at + 4;
            field += LittleEndian(&entry[24], 4) == kNotHere ? 8 : 0;
            field += LittleEndian(&entry[20], 4) == kNotHere ? 8 : 0;
            return field + 8 <= entry.size() ? LittleEndian(&entry[field], 8) : 0;
        }
        at += 4 + size;
    }
    return 0;
}

// Each entry's data must lie after the previous one's: entries that share or overlap their data
// would make a small archive unpack to far more than it holds.
bool SpansOverlap(std::vector<EntrySpan>& spans) {
    std::sort(spans.begin(), spans.end(),
              [](const EntrySpan& a, const EntrySpan& b) { return a.offset < b.offset; });
    for (std::size_t i = 1; i < spans.size(); ++i) {
        if (spans[i].offset < spans[i - 1].offset + spans[i - 1].length) {
            return true;
        }
    }
    return false;
}

// Reads the central directory only: entry count, declared sizes, overlapping data. Empty text
// when it is within the limits.
std::string CheckDirectory(unzFile archive, const std::string& path, const ZipLimits& limits) {
    std::ifstream in(path, std::ios::binary);
    std::vector<EntrySpan> spans;
    std::uint64_t declared = 0;
    int step = unzGoToFirstFile(archive);
    for (; step == UNZ_OK; step = unzGoToNextFile(archive)) {
        if (spans.size() >= limits.entries) {
            return "the archive has more than " + std::to_string(limits.entries) + " entries";
        }
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
            return "the central directory is damaged";
        }
        declared += info.uncompressed_size;
        if (declared > limits.unpackedBytes) {
            return "the archive unpacks to more than the limit";
        }
        spans.push_back({LocalHeaderOffset(in, unzGetOffset64(archive), info),
                         kLocalHeaderSize + info.size_filename + info.compressed_size});
    }
    if (step != UNZ_END_OF_LIST_OF_FILE) {
        return spans.empty() ? "the archive has no entries" : "the central directory is damaged";
    }
    if (spans.empty()) {
        return "the archive has no entries";
    }
    return SpansOverlap(spans) ? "entries of the archive overlap" : "";
}

}  // namespace

ZipSummary CheckZipFile(const std::string& path, const ZipLimits& limits) {
    const std::uint64_t unpackLimit = limits.unpackedBytes;
    ZipSummary summary;
    if (!StartsWithLocalHeader(path)) {
        summary.reason = "not a zip archive (no local file header at the start)";
        return summary;
    }
    const Archive archive(unzOpen64(path.c_str()));
    if (!archive) {
        summary.reason = "not a zip archive (no readable central directory)";
        return summary;
    }
    summary.reason = CheckDirectory(archive.get(), path, limits);
    if (!summary.reason.empty()) {
        return summary;
    }
    std::vector<char> buffer(kReadChunk);
    int step = unzGoToFirstFile(archive.get());
    for (; step == UNZ_OK; step = unzGoToNextFile(archive.get())) {
        ++summary.entries;
        summary.reason = CheckCurrentEntry(archive.get(), buffer, summary, unpackLimit);
        if (!summary.reason.empty()) {
            return summary;
        }
    }
    if (step != UNZ_END_OF_LIST_OF_FILE || summary.entries == 0) {
        summary.reason = summary.entries == 0 ? "the archive has no entries"
                                              : "the central directory is damaged";
        return summary;
    }
    summary.valid = true;
    return summary;
}

}  // namespace nvse::collector
