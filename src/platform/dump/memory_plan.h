// Which memory a dump holds: a pure function of the process's mappings, the dump-type flags,
// the threads' stack and thread pointers, the faulting instruction and the modules' writable
// segments. It reads nothing (the stack words that indirect memory needs are given), so every
// rule can be checked on a table of made-up mappings.
#ifndef NVSE_PLATFORM_DUMP_MEMORY_PLAN_H_
#define NVSE_PLATFORM_DUMP_MEMORY_PLAN_H_

#include <cstdint>
#include <memory_resource>
#include <optional>
#include <span>
#include <vector>

#include "platform/dump/process_memory.h"
#include "platform/modules/module_list.h"

namespace nvse::platform {

// Bytes below the stack pointer that belong to the running function (the AMD64 red zone).
inline constexpr std::uint64_t kStackRedZone = 128;

struct PlanThread {
    std::uint64_t stackPointer = 0;
    std::uint64_t threadPointer = 0;
    // The words of the thread's stack range (ThreadStackRange), read from its start; only
    // looked at for kDumpWithIndirectlyReferencedMemory.
    std::span<const std::uint64_t> stackWords;
};

struct MemoryPlanInput {
    std::span<const Mapping> mappings;  // sorted by address, as /proc/<pid>/maps lists them
    std::uint32_t type = 0;             // DumpTypeFlags
    std::span<const PlanThread> threads;
    std::optional<std::uint64_t> faultingInstruction;
    std::span<const LoadedModule> modules;
    // Start addresses of the mappings marked "do not dump" (MADV_DONTDUMP).
    std::span<const std::uint64_t> dontDumpStarts;
};

struct MemoryPlan {
    explicit MemoryPlan(std::pmr::memory_resource* arena)
        : stacks(arena), ranges(arena), large(arena) {}
    // One per thread, in the input's order; empty when the stack pointer is not in readable
    // memory.
    std::pmr::vector<AddressRange> stacks;
    // The memory list: sorted by address, without overlaps or empty ranges.
    std::pmr::vector<AddressRange> ranges;
    // The Memory64 list: whole mappings, in address order.
    std::pmr::vector<AddressRange> large;
};

// The stack range written for a thread: from the stack pointer less the red zone (16-byte
// aligned) up to the end of its mapping, at most kDumpStackLimit bytes; empty when the stack
// pointer is not in a readable mapping.
AddressRange ThreadStackRange(std::span<const Mapping> mappings, std::uint64_t stackPointer);

// Fills plan (which must be empty) for input.
void PlanDumpMemory(const MemoryPlanInput& input, MemoryPlan* plan);

// Mappings whose contents never go into a dump: the kernel's special pages and devices.
bool IsKernelSpecialMapping(const Mapping& mapping);

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_DUMP_MEMORY_PLAN_H_
