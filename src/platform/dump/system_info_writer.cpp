/*
 * Writes the system information and misc info minidump streams from the gathered facts and the
 * snapshot's times. Each stream's fields are written in their format order between Begin and End,
 * so the directory records the stream's offset and size.
 */
#include "platform/dump/system_info_writer.h"

#include <algorithm>

namespace nvse::platform {

void WriteSystemInfoStream(DumpFile* file, StreamDirectory* directory,
                           const DumpSystemFacts& facts) {
    // The string is written before Begin, so it lies outside the stream, which refers to it only
    // by this RVA.
    const std::uint32_t csdRva = WriteMinidumpString(file, facts.systemText);
    directory->Begin();
    file->U16(minidump::kArchitectureAmd64);
    file->U16(facts.processorLevel);
    file->U16(facts.processorRevision);
    // The count field is one byte, so counts above 255 are capped at 255.
    file->U8(static_cast<std::uint8_t>(std::min<std::uint32_t>(facts.processorCount, 255)));
    file->U8(1);  // a workstation
    file->U32(facts.kernel[0]);
    file->U32(facts.kernel[1]);
    file->U32(facts.kernel[2]);
    file->U32(minidump::kPlatformLinux);
    file->U32(csdRva);
    file->U16(0);  // suite mask
    file->U16(0);
    file->U32(facts.vendor[0]);
    file->U32(facts.vendor[1]);
    file->U32(facts.vendor[2]);
    file->U32(facts.versionInfo);
    file->U32(facts.featureInfo);
    file->U32(facts.amdExtended);
    directory->End(minidump::kSystemInfoStream);
}

void WriteMiscInfoStream(DumpFile* file, StreamDirectory* directory, pid_t pid,
                         const ProcessTimes& times, long clockTicksPerSecond) {
    // A zero or negative tick rate would divide by zero or wrap around, so 100 is used instead.
    const std::uint64_t ticks =
        clockTicksPerSecond > 0 ? static_cast<std::uint64_t>(clockTicksPerSecond) : 100;
    directory->Begin();
    file->U32(minidump::kMiscInfoSize);
    file->U32(minidump::kMiscInfoProcessId | minidump::kMiscInfoProcessTimes);
    file->U32(static_cast<std::uint32_t>(pid));
    // With a boot time of 1,000,000 s, startTicks of 12,345 and 100 ticks per second, the start is
    // 1,000,123. The integer division drops fractions, so 199 user ticks become 1 s.
    file->U32(static_cast<std::uint32_t>(times.bootTime + times.startTicks / ticks));
    file->U32(static_cast<std::uint32_t>(times.userTicks / ticks));
    file->U32(static_cast<std::uint32_t>(times.systemTicks / ticks));
    directory->End(minidump::kMiscInfoStream);
}

}  // namespace nvse::platform
