// Lays out and writes one minidump file from a process snapshot: plans the memory, then runs
// the stream writers in the file's order. Runs in the dump writer's helper process, so it uses
// no heap (storage comes from the arena) and no stdio.
#ifndef NVSE_PLATFORM_DUMP_MINIDUMP_BUILDER_H_
#define NVSE_PLATFORM_DUMP_MINIDUMP_BUILDER_H_

#include <cstdint>
#include <memory_resource>

#include "platform/dump/missing_list.h"
#include "platform/dump/process_snapshot.h"

namespace nvse::platform {

struct BuildOptions {
    std::uint32_t type = 0;  // DumpTypeFlags
    bool includeEnvironment = false;
};

// Writes the dump into fd (at its start); false when the file could not be written.
bool BuildMinidump(int fd, const ProcessSnapshot& snapshot, const BuildOptions& options,
                   std::pmr::memory_resource* arena, MissingList* missing);

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_DUMP_MINIDUMP_BUILDER_H_
