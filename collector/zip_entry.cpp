/*
 * Opens a payload archive with minizip on each call, either to list its entries with their
 * declared unpacked sizes or to unpack one named entry into a string under a size limit. Neither
 * function keeps the archive open between calls.
 */
#include "zip_entry.h"

#include <unzip.h>

#include <memory>

namespace nvse::collector {
namespace {

constexpr std::size_t kChunk = 64 * 1024;
constexpr std::size_t kMaxName = 4096;

struct ArchiveCloser {
    void operator()(void* archive) const { unzClose(archive); }
};
using Archive = std::unique_ptr<void, ArchiveCloser>;

}  // namespace

EntryRead ReadZipEntry(const std::string& archive, const std::string& name, std::uint64_t limit,
                       std::string& bytes) {
    const Archive zip(unzOpen64(archive.c_str()));
    if (!zip) {
        return EntryRead::kBroken;
    }
    // The 1 asks minizip for a case-sensitive match of the name.
    if (unzLocateFile(zip.get(), name.c_str(), 1) != UNZ_OK) {
        return EntryRead::kMissing;
    }
    if (unzOpenCurrentFile(zip.get()) != UNZ_OK) {
        return EntryRead::kBroken;
    }
    bytes.clear();
    char buffer[kChunk];
    int count = 0;
    while ((count = unzReadCurrentFile(zip.get(), buffer, sizeof buffer)) > 0) {
        // The check comes before appending, so bytes never grows past limit. With limit 100, 90
        // bytes held and a 20-byte chunk, 110 exceeds 100, and the read stops with kTooLarge,
        // leaving the 90 bytes in bytes.
        if (bytes.size() + static_cast<std::size_t>(count) > limit) {
            unzCloseCurrentFile(zip.get());
            return EntryRead::kTooLarge;
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    // Closing after the whole entry was read is where minizip reports a CRC mismatch. A negative
    // count from the read loop also gives kBroken.
    const bool crcOk = unzCloseCurrentFile(zip.get()) == UNZ_OK;
    return count == 0 && crcOk ? EntryRead::kRead : EntryRead::kBroken;
}

std::vector<ZipEntryInfo> ListZipEntries(const std::string& archive) {
    std::vector<ZipEntryInfo> entries;
    const Archive zip(unzOpen64(archive.c_str()));
    if (!zip) {
        return entries;
    }
    for (int step = unzGoToFirstFile(zip.get()); step == UNZ_OK;
         step = unzGoToNextFile(zip.get())) {
        unz_file_info64 info{};
        char name[kMaxName] = {};
        // One byte of the zeroed buffer is held back so the name always ends with a terminating
        // zero.
        if (unzGetCurrentFileInfo64(zip.get(), &info, name, sizeof name - 1, nullptr, 0, nullptr,
                                    0) != UNZ_OK) {
            // A damaged directory entry ends the list there, and the entries read before it are
            // returned.
            break;
        }
        entries.push_back({name, info.uncompressed_size});
    }
    return entries;
}

}  // namespace nvse::collector
