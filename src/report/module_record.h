// One loaded module as the dump writer reports it; the payload document lists them.
#ifndef NVSE_REPORT_MODULE_RECORD_H_
#define NVSE_REPORT_MODULE_RECORD_H_

#include <cstdint>
#include <string>

struct ModuleRecord {
    std::u16string fullPath;
    std::uint64_t baseAddress = 0;
    std::uint32_t imageSize = 0;
    std::uint32_t checksum = 0;
    // Seconds since 1970-01-01 UTC.
    std::uint32_t timeDateStamp = 0;
    std::uint32_t fileVersionHigh = 0;
    std::uint32_t fileVersionLow = 0;
    std::uint32_t productVersionHigh = 0;
    std::uint32_t productVersionLow = 0;
};

#endif  // NVSE_REPORT_MODULE_RECORD_H_
