// Reads the central directory of a zip archive (zip64 included), so that tests can check each
// entry's name, method, flags, DOS time, sizes, attributes and extra fields as written.
#ifndef NVSE_TESTS_PAYLOAD_ZIP_DIRECTORY_H_
#define NVSE_TESTS_PAYLOAD_ZIP_DIRECTORY_H_

#include <cstdint>
#include <string>
#include <vector>

namespace nvse::testing {

struct ZipEntry {
    std::string name;
    std::uint16_t versionNeeded = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t dosTime = 0;
    std::uint16_t dosDate = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    std::uint16_t internalAttributes = 0;
    std::uint32_t externalAttributes = 0;
    std::uint64_t localHeaderOffset = 0;
    std::uint16_t commentLength = 0;
    std::vector<std::uint8_t> extra;  // the central directory's extra field
    bool zip64 = false;               // a zip64 field in the central directory
    std::uint16_t localExtraLength = 0;
};

struct ZipDirectory {
    bool valid = false;
    std::string error;
    std::uint16_t commentLength = 0;
    std::vector<ZipEntry> entries;
};

ZipDirectory ReadZipDirectory(const std::string& path);

}  // namespace nvse::testing

#endif  // NVSE_TESTS_PAYLOAD_ZIP_DIRECTORY_H_
