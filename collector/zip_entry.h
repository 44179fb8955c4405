// Reads one entry of a stored payload archive.
#ifndef NVSE_COLLECTOR_ZIP_ENTRY_H_
#define NVSE_COLLECTOR_ZIP_ENTRY_H_

#include <cstdint>
#include <string>
#include <vector>

namespace nvse::collector {

enum class EntryRead { kRead, kMissing, kTooLarge, kBroken };

// The bytes of the entry called name; at most limit bytes are unpacked.
EntryRead ReadZipEntry(const std::string& archive, const std::string& name, std::uint64_t limit,
                       std::string& bytes);

struct ZipEntryInfo {
    std::string name;
    std::uint64_t size = 0;
};

// The entries of an archive (empty when it cannot be read).
std::vector<ZipEntryInfo> ListZipEntries(const std::string& archive);

}  // namespace nvse::collector

#endif  // NVSE_COLLECTOR_ZIP_ENTRY_H_
