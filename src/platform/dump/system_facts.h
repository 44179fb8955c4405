// Facts about the system that the dump's system-information streams hold, gathered by the
// writing process before any helper starts (gathering may allocate).
#ifndef NVSE_PLATFORM_DUMP_SYSTEM_FACTS_H_
#define NVSE_PLATFORM_DUMP_SYSTEM_FACTS_H_

#include <cstdint>

namespace nvse::platform {

struct DumpSystemFacts {
    std::uint32_t vendor[3] = {};   // cpuid leaf 0: ebx, edx, ecx
    std::uint32_t versionInfo = 0;  // cpuid leaf 1: eax
    std::uint32_t featureInfo = 0;  // cpuid leaf 1: edx
    std::uint32_t amdExtended = 0;  // cpuid leaf 0x80000001: ecx
    std::uint16_t processorLevel = 0;
    std::uint16_t processorRevision = 0;
    std::uint32_t processorCount = 0;
    std::uint32_t kernel[3] = {};  // major, minor, patch
    char systemText[600] = {};     // "Linux <release> <version> <machine>"
    long clockTicksPerSecond = 100;
};

void GatherDumpSystemFacts(DumpSystemFacts* facts);

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_DUMP_SYSTEM_FACTS_H_
