#include "zip_check.h"

#include <unzip.h>

#include <array>
#include <fstream>
#include <memory>
#include <vector>

namespace nvse::collector {
namespace {

constexpr std::array<char, 4> kLocalHeader{'P', 'K', '\x03', '\x04'};
constexpr std::size_t kReadChunk = 256 * 1024;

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

}  // namespace

ZipSummary CheckZipFile(const std::string& path, std::uint64_t unpackLimit) {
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
