// Lays out and writes one minidump file from what the dump writer gathered: the threads and
// their registers, the target's memory (through a MemoryReader), its /proc files and the
// module list. Runs in the dump writer's helper process, so it uses no heap (storage comes
// from the arena) and no stdio.
#ifndef NVSE_PLATFORM_DUMP_MINIDUMP_BUILDER_H_
#define NVSE_PLATFORM_DUMP_MINIDUMP_BUILDER_H_

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <vector>

#include "platform/dump/minidump_writer.h"
#include "platform/dump/process_memory.h"
#include "platform/dump/thread_capture.h"
#include "platform/modules/module_list.h"

namespace nvse::platform {

// Facts about the system, gathered by the writing process before the helper starts.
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
// Fills facts (may allocate: call it before the helper starts).
void GatherDumpSystemFacts(DumpSystemFacts* facts);

// What the dump lacks, as lines of text in a fixed buffer.
class MissingList {
  public:
    // Adds "<what>" or "<what>: <error name>" as a line (cut when the buffer is full).
    void Add(const char* what, int error = 0);
    const char* Text() const { return text_; }
    std::size_t Size() const { return used_; }

  private:
    void Append(const char* text);

    char text_[2048] = {};
    std::size_t used_ = 0;
};

struct DumpRequest {
    pid_t pid = 0;
    pid_t callingThread = 0;
    // Where the target's maps, auxv, cmdline and environ are read: "/proc/<pid>", or
    // "/proc/self" when the writing process is a copy of the target (its files are the same).
    const char* procDir = nullptr;
    const MemoryReader* memory = nullptr;
    const CapturedThread* threads = nullptr;
    std::size_t threadCount = 0;
    const std::vector<LoadedModule>* modules = nullptr;
    const DumpException* exception = nullptr;
    std::uint32_t type = 0;
    bool includeEnvironment = false;
    const DumpSystemFacts* facts = nullptr;
};

// Writes the dump into fd (at its start); false when the file could not be written.
bool BuildMinidump(int fd, const DumpRequest& request, std::pmr::memory_resource* arena,
                   MissingList* missing);

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_DUMP_MINIDUMP_BUILDER_H_
