/*
 * Builds the memory plan from the inputs alone. It first adds thread stacks and optional thread
 * data, then the code around the faulting instruction, the vDSO, and, depending on the type flags,
 * memory pointed to from stacks, module data segments and whole mappings. The small ranges are
 * finally sorted and merged. The stacks list is filled before the indirect rule runs, because that
 * rule indexes it by thread.
 */
#include "platform/dump/memory_plan.h"

#include <algorithm>
#include <string_view>

#include "platform/dump/dump_types.h"

namespace nvse::platform {
namespace {

// Bytes taken on each side of the faulting instruction.
constexpr std::uint64_t kInstructionVicinity = 256;
// Around each pointer found on a stack: 256 bytes below and 768 above the pointed-to address.
constexpr std::uint64_t kIndirectBefore = 256;
constexpr std::uint64_t kIndirectAfter = 768;
// Bytes taken on each side of a thread pointer.
constexpr std::uint64_t kThreadDataSpan = 4096;

// A mapping with no file behind it: no path, a bracketed kernel name, /dev/zero or a SysV
// shared-memory segment.
bool IsAnonymous(const Mapping& mapping) {
    const std::string_view path = mapping.path;
    return path.empty() || path.front() == '[' || path.starts_with("/dev/zero") ||
           path.starts_with("/SYSV");
}

bool WantedForFullMemory(const Mapping& mapping) {
    return mapping.readable && !IsKernelSpecialMapping(mapping) &&
           (mapping.isPrivate || IsAnonymous(mapping));
}

bool WantedForPrivateReadWrite(const Mapping& mapping) {
    return WantedForFullMemory(mapping) && mapping.writable;
}

// Subtraction clamped at zero: Below(100, 256) is 0, not a wrapped value.
std::uint64_t Below(std::uint64_t value, std::uint64_t distance) {
    return value > distance ? value - distance : 0;
}

// [start, end) cut into the readable, ordinary mappings it touches.
void AddClipped(const MemoryPlanInput& input, std::uint64_t start, std::uint64_t end,
                MemoryPlan* plan) {
    // The range is split along mapping bounds, so gaps between mappings and unreadable or special
    // mappings are left out.
    for (const Mapping& mapping : input.mappings) {
        const std::uint64_t from = std::max(start, mapping.start);
        const std::uint64_t to = std::min(end, mapping.end);
        if (from < to && mapping.readable && !IsKernelSpecialMapping(mapping)) {
            plan->ranges.push_back({from, to});
        }
    }
}

void AddStacksAndThreadData(const MemoryPlanInput& input, MemoryPlan* plan) {
    plan->stacks.reserve(input.threads.size());
    for (const PlanThread& thread : input.threads) {
        const AddressRange stack = ThreadStackRange(input.mappings, thread.stackPointer);
        // Pushed even when empty so that stacks[i] stays matched with threads[i].
        plan->stacks.push_back(stack);
        if (stack.start >= stack.end) {
            continue;
        }
        plan->ranges.push_back(stack);
        if ((input.type & kDumpWithProcessThreadData) && thread.threadPointer != 0) {
            const std::uint64_t tp = thread.threadPointer;
            // Takes 4 KiB on each side of the thread pointer, clipped to readable mappings.
            AddClipped(input, Below(tp, kThreadDataSpan), tp + kThreadDataSpan, plan);
        }
    }
}

void AddIndirectMemory(const MemoryPlanInput& input, MemoryPlan* plan) {
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < input.threads.size(); ++i) {
        const AddressRange& stack = plan->stacks[i];
        const std::span<const std::uint64_t> words = input.threads[i].stackWords;
        const std::size_t count =
            std::min<std::size_t>(words.size(), (stack.end - stack.start) / 8);
        // The total is checked before each word, so the last range added can go past
        // kDumpIndirectLimit by up to 1024 bytes.
        for (std::size_t at = 0; at < count && total < kDumpIndirectLimit; ++at) {
            const std::uint64_t value = words[at];
            // Pointers into the thread's own stack are skipped, since the stack is already in the
            // plan.
            if (value >= stack.start && value < stack.end) {
                continue;
            }
            const Mapping* target = FindMapping(input.mappings, value);
            // Only readable, non-executable, ordinary mappings are followed; code is not copied
            // this way.
            if (target == nullptr || !target->readable || target->executable ||
                IsKernelSpecialMapping(*target)) {
                continue;
            }
            // The window is clipped to the target mapping: value 0x5050 in mapping 0x5000..0x6000
            // gives 0x5000..0x5350.
            const std::uint64_t from = std::max(target->start, Below(value, kIndirectBefore));
            const std::uint64_t to = std::min(target->end, value + kIndirectAfter);
            plan->ranges.push_back({from, to});
            total += to - from;
        }
    }
}

void AddDataSegments(const MemoryPlanInput& input, MemoryPlan* plan) {
    for (const LoadedModule& module : input.modules) {
        for (const AddressRange& segment : module.writableSegments) {
            AddClipped(input, segment.start, segment.end, plan);
        }
    }
}

void AddLargeMappings(const MemoryPlanInput& input, MemoryPlan* plan) {
    const bool full = (input.type & kDumpWithFullMemory) != 0;
    for (const Mapping& mapping : input.mappings) {
        const bool wanted =
            full ? WantedForFullMemory(mapping) : WantedForPrivateReadWrite(mapping);
        // A mapping is excluded only when its start address exactly matches a marked start.
        const bool excluded = std::find(input.dontDumpStarts.begin(), input.dontDumpStarts.end(),
                                        mapping.start) != input.dontDumpStarts.end();
        if (wanted && !excluded) {
            // Each wanted mapping is added whole, in mapping order, and this list is never merged.
            plan->large.push_back({mapping.start, mapping.end});
        }
    }
}

void MergeRanges(std::pmr::vector<AddressRange>* ranges) {
    // Sorting by start lets one forward pass merge ranges in place.
    std::sort(ranges->begin(), ranges->end(),
              [](const AddressRange& a, const AddressRange& b) { return a.start < b.start; });
    std::size_t kept = 0;
    for (const AddressRange& range : *ranges) {
        if (range.start >= range.end) {
            continue;
        }
        // Ranges that overlap or just touch are joined: 0..10, 5..20 and 20..30 become 0..30.
        if (kept > 0 && range.start <= (*ranges)[kept - 1].end) {
            (*ranges)[kept - 1].end = std::max((*ranges)[kept - 1].end, range.end);
            continue;
        }
        (*ranges)[kept++] = range;
    }
    ranges->resize(kept);
}

}  // namespace

bool IsKernelSpecialMapping(const Mapping& mapping) {
    const std::string_view path = mapping.path;
    // /dev/zero is excluded from this rule, so anonymous memory backed by it can still be dumped.
    return path == "[vvar]" || path == "[vvar_vclock]" || path == "[vsyscall]" ||
           (path.starts_with("/dev/") && !path.starts_with("/dev/zero"));
}

AddressRange ThreadStackRange(std::span<const Mapping> mappings, std::uint64_t stackPointer) {
    const Mapping* mapping = FindMapping(mappings, stackPointer);
    if (mapping == nullptr || !mapping->readable) {
        return {};
    }
    // The stack pointer less the red zone, rounded down to 16: 0x70000045 gives 0x6FFFFFC0; a
    // pointer below 128 gives 0.
    const std::uint64_t low =
        stackPointer >= kStackRedZone ? ((stackPointer - kStackRedZone) & ~std::uint64_t{15}) : 0;
    const std::uint64_t start = std::max(mapping->start, low);
    // The range never runs past its mapping and never exceeds kDumpStackLimit bytes.
    const std::uint64_t end = std::min<std::uint64_t>(mapping->end, start + kDumpStackLimit);
    return {start, end};
}

void PlanDumpMemory(const MemoryPlanInput& input, MemoryPlan* plan) {
    AddStacksAndThreadData(input, plan);
    if (input.faultingInstruction.has_value()) {
        const std::uint64_t pc = *input.faultingInstruction;
        AddClipped(input, Below(pc, kInstructionVicinity), pc + kInstructionVicinity, plan);
    }
    for (const Mapping& mapping : input.mappings) {
        // The vDSO mapping is always taken whole when it is readable, whatever the flags.
        if (mapping.path == "[vdso]" && mapping.readable) {
            plan->ranges.push_back({mapping.start, mapping.end});
        }
    }
    if (input.type & kDumpWithIndirectlyReferencedMemory) {
        AddIndirectMemory(input, plan);
    }
    if (input.type & kDumpWithDataSegs) {
        AddDataSegments(input, plan);
    }
    if (input.type & (kDumpWithFullMemory | kDumpWithPrivateReadWriteMemory)) {
        AddLargeMappings(input, plan);
    }
    // Only the small ranges are merged; stacks keeps one entry per thread and large keeps whole
    // mappings.
    MergeRanges(&plan->ranges);
}

}  // namespace nvse::platform
