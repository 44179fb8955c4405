// One loaded module as the dump writer reports it; the payload document lists them.
#ifndef NVSE_REPORT_MODULE_RECORD_H_
#define NVSE_REPORT_MODULE_RECORD_H_

#include <cstdint>
#include <string>

struct ModuleRecord {
    std::u16string fullPath;
    std::uint64_t baseAddress = 0;
    // The mapped extent of the image in bytes.
    std::uint64_t imageSize = 0;
    // The first four bytes of the ELF build ID (0 without one).
    std::uint32_t checksum = 0;
    // The module file's modification time, seconds since 1970-01-01 UTC (0 when the file is
    // gone).
    std::int64_t timeDateStamp = 0;
    // The ".so.X.Y.Z.W" numbers of the file name as X.Y (high) and Z.W (low); the file and the
    // product version are the same here.
    std::uint32_t fileVersionHigh = 0;
    std::uint32_t fileVersionLow = 0;
    std::uint32_t productVersionHigh = 0;
    std::uint32_t productVersionLow = 0;
};

#endif  // NVSE_REPORT_MODULE_RECORD_H_
