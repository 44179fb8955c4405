// Checks that a stored payload is a readable zip archive.
#ifndef NVSE_COLLECTOR_ZIP_CHECK_H_
#define NVSE_COLLECTOR_ZIP_CHECK_H_

#include <cstdint>
#include <string>

namespace nvse::collector {

struct ZipSummary {
    bool valid = false;
    std::string reason;
    std::uint64_t entries = 0;
    std::uint64_t unpackedBytes = 0;
};

// The archive must start with a local file header, have a readable central directory with at
// least one entry, and every entry must unpack with a matching CRC. Unpacking stops (and the
// archive is refused) once more than unpackLimit bytes have come out, so that a small archive
// cannot keep the server busy for long.
ZipSummary CheckZipFile(const std::string& path, std::uint64_t unpackLimit);

}  // namespace nvse::collector

#endif  // NVSE_COLLECTOR_ZIP_CHECK_H_
