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

struct ZipLimits {
    std::uint64_t unpackedBytes = 0;  // most bytes all entries together may unpack to
    std::uint64_t entries = 0;        // most entries
};

// The archive must start with a local file header, have a readable central directory with at
// least one and at most limits.entries entries whose declared sizes add up to no more than
// limits.unpackedBytes and whose data do not overlap, and every entry must unpack with a
// matching CRC. The directory is checked before anything is unpacked, and unpacking stops (and
// the archive is refused) once more than the limit has come out, so that a small archive cannot
// keep the server busy for long.
ZipSummary CheckZipFile(const std::string& path, const ZipLimits& limits);

}  // namespace nvse::collector

#endif  // NVSE_COLLECTOR_ZIP_CHECK_H_
