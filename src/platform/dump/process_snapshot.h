// One process as a dump shows it, read before anything is written: its threads with their
// registers (the faulting thread where it faulted), its mappings, its modules, the facts of
// its /proc files and the system's. The process is this one (read from the dump writer's
// helper, a copy of it) or another one, given by pid. Storage comes from the arena; nothing
// here uses the heap.
#ifndef NVSE_PLATFORM_DUMP_PROCESS_SNAPSHOT_H_
#define NVSE_PLATFORM_DUMP_PROCESS_SNAPSHOT_H_

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <span>
#include <vector>

#include "platform/dump/dump_types.h"
#include "platform/dump/minidump_format.h"
#include "platform/dump/missing_list.h"
#include "platform/dump/process_memory.h"
#include "platform/dump/system_facts.h"
#include "platform/dump/thread_capture.h"
#include "platform/modules/module_list.h"

namespace nvse::platform {

// Where a snapshot is read from.
struct SnapshotSource {
    pid_t pid = 0;
    // Where the process's maps, stat, smaps, auxv, cmdline and environ are read: "/proc/<pid>",
    // or "/proc/self" when the reading process is a copy of the target (its files are the same).
    const char* procDir = nullptr;
    const MemoryReader* memory = nullptr;
    std::span<const CapturedThread> threads;
    const std::vector<LoadedModule>* modules = nullptr;
    const DumpSystemFacts* facts = nullptr;
    // The exception, its thread and the address of that thread's ucontext_t in the process's
    // memory (0: the thread's captured registers stand for it).
    const DumpException* exception = nullptr;
    pid_t exceptionThread = 0;
    std::uint64_t exceptionContextAddress = 0;
    // Read the "do not dump" marks of the mappings (only whole-mapping dumps need them).
    bool wantDontDumpMarks = false;
};

// CPU times in clock ticks and the boot time in seconds since 1970, from /proc.
struct ProcessTimes {
    std::uint64_t userTicks = 0;
    std::uint64_t systemTicks = 0;
    std::uint64_t startTicks = 0;
    std::uint64_t bootTime = 0;
};

struct ProcessSnapshot {
    explicit ProcessSnapshot(std::pmr::memory_resource* arena)
        : maps(arena), threads(arena), dontDumpStarts(arena) {}

    pid_t pid = 0;
    const char* procDir = nullptr;
    const MemoryReader* memory = nullptr;
    ProcessMaps maps;
    std::pmr::vector<CapturedThread> threads;
    const std::vector<LoadedModule>* modules = nullptr;
    const DumpSystemFacts* facts = nullptr;
    const DumpException* exception = nullptr;
    pid_t exceptionThread = 0;
    minidump::ContextAmd64 exceptionContext{};
    // Where the environment strings lie (from /proc/<pid>/stat); empty when unknown.
    AddressRange environment;
    ProcessTimes times;
    std::pmr::vector<std::uint64_t> dontDumpStarts;
};

// Reads what source names into snapshot; what cannot be read is added to missing.
void ReadProcessSnapshot(const SnapshotSource& source, std::pmr::memory_resource* arena,
                         ProcessSnapshot* snapshot, MissingList* missing);

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_DUMP_PROCESS_SNAPSHOT_H_
