// The memory a dump holds, decided from made-up mappings and threads: each dump-type flag,
// the stack rules (red zone, limit, guard pages), clipping and merging, the limits.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory_resource>
#include <optional>
#include <utility>
#include <vector>

#include "platform/dump/dump_types.h"
#include "platform/dump/memory_plan.h"

namespace nvse::test {
namespace {

using platform::AddressRange;
using platform::LoadedModule;
using platform::Mapping;
using platform::MemoryPlan;
using platform::MemoryPlanInput;
using platform::PlanThread;
using Ranges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// Builds a mapping from a permission string laid out as in /proc/<pid>/maps. Each of the four
// positions is checked on its own, so "---p" gives a private mapping that is not readable,
// writable or executable. The string must hold at least four characters.
Mapping Map(std::uint64_t start, std::uint64_t end, const char* permissions,
            const char* path = "") {
    Mapping mapping;
    mapping.start = start;
    mapping.end = end;
    mapping.readable = permissions[0] == 'r';
    mapping.writable = permissions[1] == 'w';
    mapping.executable = permissions[2] == 'x';
    mapping.isPrivate = permissions[3] == 'p';
    mapping.path = path;
    return mapping;
}

// A small address space: a program's code and data, a heap, a thread stack below its guard
// page, the kernel's pages, a shared file and a mapping marked "do not dump".
const std::vector<Mapping>& Layout() {
    // Built once and shared by every case. The guard page at 0x50000 lies directly below the stack
    // mapping 0x51000–0xA1000, so a stack pointer inside it finds no stack.
    static const std::vector<Mapping> layout = {
        Map(0x10000, 0x12000, "r-xp", "/bin/prog"),
        Map(0x12000, 0x13000, "rw-p", "/bin/prog"),
        Map(0x20000, 0x40000, "rw-p", "[heap]"),
        Map(0x50000, 0x51000, "---p"),
        Map(0x51000, 0xA1000, "rw-p"),
        Map(0xB0000, 0xB2000, "r-xp", "[vdso]"),
        Map(0xB2000, 0xB4000, "r--p", "[vvar]"),
        Map(0xC0000, 0xC1000, "rw-s", "/dev/shm/shared"),
        Map(0xD0000, 0xD1000, "rw-p"),
    };
    return layout;
}

// Start addresses of mappings marked "do not dump"; 0xD0000 is the last private read-write mapping
// of the layout.
const std::vector<std::uint64_t> kDontDump = {0xD0000};
const std::pair<std::uint64_t, std::uint64_t> kVdso = {0xB0000, 0xB2000};

// Copies the plan's ranges into plain pairs so that EXPECT_EQ can compare them with the expected
// lists and print both on a mismatch.
Ranges AsPairs(const std::pmr::vector<AddressRange>& ranges) {
    Ranges pairs;
    for (const AddressRange& range : ranges) {
        pairs.emplace_back(range.start, range.end);
    }
    return pairs;
}

struct PlanCase {
    const char* name;
    std::uint32_t type;
    std::vector<PlanThread> threads;
    std::optional<std::uint64_t> faultingInstruction;
    // One entry per input thread, in input order, left unmerged; {0, 0} when the stack pointer
    // lies in no usable mapping.
    Ranges stacks;
    // The small ranges after merging, sorted by start: OverlappingStacksMerge expects two stacks,
    // one inside the other, to collapse into the outer one.
    Ranges ranges;
    // Whole mappings. With full memory that is every readable mapping except [vvar], the shared
    // file and the don't-dump mapping; with private read-write only the private writable ones,
    // again without the don't-dump mapping.
    Ranges large;
    // When true, the mapping list stays empty, so neither a stack, nor the vicinity, nor [vdso]
    // can be found.
    bool emptyMaps = false;
};

class MemoryPlanTest : public ::testing::TestWithParam<PlanCase> {};

// Every case plans with the same module and don't-dump list, and with the same layout unless
// emptyMaps is set; only type, threads and faulting instruction vary.
TEST_P(MemoryPlanTest, RangesForTheCase) {
    const PlanCase& c = GetParam();
    LoadedModule program;
    program.writableSegments = {{0x12000, 0x14000}};  // .bss past the mapped data: clipped
    const std::vector<LoadedModule> modules = {program};
    MemoryPlanInput input;
    if (!c.emptyMaps) {
        input.mappings = Layout();
    }
    input.type = c.type;
    input.threads = c.threads;
    input.faultingInstruction = c.faultingInstruction;
    input.modules = modules;
    input.dontDumpStarts = kDontDump;
    MemoryPlan plan(std::pmr::new_delete_resource());
    // Fills the plan's three lists; the plan allocates from the global new/delete resource passed
    // above.
    platform::PlanDumpMemory(input, &plan);
    EXPECT_EQ(AsPairs(plan.stacks), c.stacks);
    EXPECT_EQ(AsPairs(plan.ranges), c.ranges);
    EXPECT_EQ(AsPairs(plan.large), c.large);
}

// In the ThreadData case a thread pointer of 0 adds nothing, while 0x20800 adds 0x20000–0x21800,
// which runs from 0x800 below it to 0x1000 above it.
PlanThread At(std::uint64_t stackPointer, std::uint64_t threadPointer = 0) {
    PlanThread thread;
    thread.stackPointer = stackPointer;
    thread.threadPointer = threadPointer;
    return thread;
}

// Stack words for the indirect-memory case: the thread's stack starts at 0x5FF80.
const std::vector<std::uint64_t> kStackWords = {
    0x30000,  // heap: 256 before, 768 after
    0x20010,  // heap start: clipped to the mapping
    0x10100,  // code: executable, left out
    0x60000,  // the stack itself: left out
    0x45000,  // nowhere
    0xB2010,  // the kernel's pages: left out
    0xC0010,  // a file under /dev (shared memory counts as a device): left out
    0xD0010,  // a mapping marked "do not dump": only whole-mapping dumps leave it out
};

// In the IndirectMemory case a word in the heap or the don't-dump mapping adds 256 bytes below it
// and 768 above it, clipped to its mapping. 0x30000 gives 0x2FF00–0x30300, 0x20010 gives
// 0x20000–0x20310 and 0xD0010 gives 0xD0000–0xD0310. Without the flag, the same words add nothing.
PlanThread WithWords(PlanThread thread) {
    thread.stackWords = kStackWords;
    return thread;
}

// StackFromTheRedZone needs 0x5FF80 + kLimit to stay within the mapping end 0xA1000, and
// StackEndsWithItsMapping needs 0x8FF80 + kLimit to reach it. The cases therefore hold only for a
// limit from 0x11080 to 0x41080.
constexpr std::uint32_t kLimit = platform::kDumpStackLimit;

// A stack starts 128 bytes below the stack pointer, rounded down to 16 and clipped at the mapping
// start: 0x60008 − 0x80 = 0x5FF88 becomes 0x5FF80, and 0x51010 − 0x80 falls below 0x51000, so the
// stack starts at 0x51000. The vicinity runs 256 bytes either side of the faulting instruction:
// 0x10080 gives 0xFF80–0x10180, clipped to 0x10000, and 0x11F80 gives 0x11E80–0x12080 across the
// adjacent code and data mappings.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemoryPlanTest,
    ::testing::Values(
        PlanCase{"EmptyMaps", 0, {At(0x60008)}, 0x10080, {{0, 0}}, {}, {}, true},
        PlanCase{"NoThreads", 0, {}, std::nullopt, {}, {kVdso}, {}},
        PlanCase{"StackFromTheRedZone",
                 0,
                 {At(0x60008)},
                 std::nullopt,
                 {{0x5FF80, 0x5FF80 + kLimit}},
                 {{0x5FF80, 0x5FF80 + kLimit}, kVdso},
                 {}},
        PlanCase{"StackEndsWithItsMapping",
                 0,
                 {At(0x90000)},
                 std::nullopt,
                 {{0x8FF80, 0xA1000}},
                 {{0x8FF80, 0xA1000}, kVdso},
                 {}},
        PlanCase{"RedZoneClippedAtTheMappingStart",
                 0,
                 {At(0x51010)},
                 std::nullopt,
                 {{0x51000, 0x51000 + kLimit}},
                 {{0x51000, 0x51000 + kLimit}, kVdso},
                 {}},
        PlanCase{
            "StackPointerInTheGuardPage", 0, {At(0x50800)}, std::nullopt, {{0, 0}}, {kVdso}, {}},
        PlanCase{"StackPointerUnmapped", 0, {At(0x45000)}, std::nullopt, {{0, 0}}, {kVdso}, {}},
        PlanCase{"OverlappingStacksMerge",
                 0,
                 {At(0x90000), At(0x98000)},
                 std::nullopt,
                 {{0x8FF80, 0xA1000}, {0x97F80, 0xA1000}},
                 {{0x8FF80, 0xA1000}, kVdso},
                 {}},
        PlanCase{
            "FaultingInstructionVicinity", 0, {}, 0x10080, {}, {{0x10000, 0x10180}, kVdso}, {}},
        PlanCase{"VicinityAcrossTwoMappings", 0, {}, 0x11F80, {}, {{0x11E80, 0x12080}, kVdso}, {}},
        PlanCase{"VicinityLeavesTheKernelsPagesOut", 0, {}, 0xB2080, {}, {kVdso}, {}},
        PlanCase{"ThreadData",
                 platform::kDumpWithProcessThreadData,
                 {At(0x90000, 0x20800), At(0x98000, 0)},
                 std::nullopt,
                 {{0x8FF80, 0xA1000}, {0x97F80, 0xA1000}},
                 {{0x20000, 0x21800}, {0x8FF80, 0xA1000}, kVdso},
                 {}},
        PlanCase{"DataSegmentsClipped",
                 platform::kDumpWithDataSegs,
                 {},
                 std::nullopt,
                 {},
                 {{0x12000, 0x13000}, kVdso},
                 {}},
        PlanCase{"IndirectMemory",
                 platform::kDumpWithIndirectlyReferencedMemory,
                 {WithWords(At(0x60008))},
                 std::nullopt,
                 {{0x5FF80, 0x5FF80 + kLimit}},
                 {{0x20000, 0x20310},
                  {0x2FF00, 0x30300},
                  {0x5FF80, 0x5FF80 + kLimit},
                  kVdso,
                  {0xD0000, 0xD0310}},
                 {}},
        PlanCase{"IndirectMemoryNeedsItsFlag",
                 0,
                 {WithWords(At(0x60008))},
                 std::nullopt,
                 {{0x5FF80, 0x5FF80 + kLimit}},
                 {{0x5FF80, 0x5FF80 + kLimit}, kVdso},
                 {}},
        PlanCase{"FullMemory",
                 platform::kDumpWithFullMemory,
                 {},
                 std::nullopt,
                 {},
                 {kVdso},
                 {{0x10000, 0x12000},
                  {0x12000, 0x13000},
                  {0x20000, 0x40000},
                  {0x51000, 0xA1000},
                  kVdso}},
        PlanCase{"PrivateReadWriteMemory",
                 platform::kDumpWithPrivateReadWriteMemory,
                 {},
                 std::nullopt,
                 {},
                 {kVdso},
                 {{0x12000, 0x13000}, {0x20000, 0x40000}, {0x51000, 0xA1000}}},
        PlanCase{"IgnoredFlags",
                 platform::kDumpWithHandleData | platform::kDumpScanMemory |
                     platform::kDumpWithUnloadedModules | platform::kDumpFilterMemory |
                     platform::kDumpFilterModulePaths,
                 {At(0x60008)},
                 std::nullopt,
                 {{0x5FF80, 0x5FF80 + kLimit}},
                 {{0x5FF80, 0x5FF80 + kLimit}, kVdso},
                 {}}),
    [](const ::testing::TestParamInfo<PlanCase>& info) { return info.param.name; });

TEST(MemoryPlan, IndirectMemoryStopsAtItsLimit) {
    // A 16 MiB heap and a stack whose words point to 8192 places 2 KiB apart in it: each adds
    // 1 KiB, so the limit is reached after half of them.
    const std::vector<Mapping> mappings = {Map(0x1000000, 0x2000000, "rw-p", "[heap]"),
                                           Map(0x3000000, 0x3100000, "rw-p")};
    std::vector<std::uint64_t> words;
    // Each word lies 256 bytes past a 2 KiB step, so its 256 bytes below stay inside the heap.
    // Each 1 KiB range (256 + 768) is 1 KiB clear of the next, so none merge and every range
    // counts in full.
    for (std::uint64_t i = 0; i < 8192; ++i) {
        words.push_back(0x1000000 + 256 + i * 2048);
    }
    // The stack mapping starts at 0x3000000, so the thread's own stack range lies outside the heap
    // and is left out of the sum below.
    PlanThread thread = At(0x3000000 + 128);
    thread.stackWords = words;
    const std::vector<PlanThread> threads = {thread};
    MemoryPlanInput input;
    input.mappings = mappings;
    input.type = platform::kDumpWithIndirectlyReferencedMemory;
    input.threads = threads;
    MemoryPlan plan(std::pmr::new_delete_resource());
    platform::PlanDumpMemory(input, &plan);
    std::uint64_t heapBytes = 0;
    for (const AddressRange& range : plan.ranges) {
        // Counts only ranges inside the heap mapping.
        if (range.start >= 0x1000000 && range.end <= 0x2000000) {
            heapBytes += range.end - range.start;
        }
    }
    EXPECT_EQ(heapBytes, platform::kDumpIndirectLimit);
}

TEST(MemoryPlan, ThreadStackRange) {
    // 0xA0FF8 − 0x80 = 0xA0F78 rounds down to 0xA0F70 and ends at the mapping end. 0x50FFF is the
    // guard page's last byte. 0xA1000 is the mapping's exclusive end, in the unmapped gap, so it
    // gives {0, 0} like address 0.
    const std::pair<std::uint64_t, AddressRange> cases[] = {
        {0x60008, {0x5FF80, 0x5FF80 + kLimit}},
        {0x60000, {0x5FF80, 0x5FF80 + kLimit}},
        {0xA0FF8, {0xA0F70, 0xA1000}},
        {0x51000, {0x51000, 0x51000 + kLimit}},
        {0x50FFF, {0, 0}},
        {0, {0, 0}},
        {0xA1000, {0, 0}},
    };
    for (const auto& [stackPointer, expected] : cases) {
        const AddressRange range = platform::ThreadStackRange(Layout(), stackPointer);
        EXPECT_EQ(range.start, expected.start) << std::hex << stackPointer;
        EXPECT_EQ(range.end, expected.end) << std::hex << stackPointer;
    }
}

}  // namespace
}  // namespace nvse::test
