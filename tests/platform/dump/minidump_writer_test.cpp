// The dump writer's files, read back with the test reader: structure, threads, modules,
// exception, memory for each dump type, privacy of the environment, and the file itself.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "minidump_reader.h"
#include "platform/dump/minidump_writer.h"
#include "platform/modules/module_list.h"
#include "test_support.h"

namespace nvse::test {
namespace {

using platform::DumpOptions;
using platform::DumpResult;
using platform::WriteMinidump;

// Types of the Linux streams, checked with HasStream and read raw with StreamBytes.
constexpr std::uint32_t kLinuxCpuInfo = 0x47670003;
constexpr std::uint32_t kLinuxProcStatus = 0x47670004;
constexpr std::uint32_t kLinuxLsbRelease = 0x47670005;
constexpr std::uint32_t kLinuxCmdLine = 0x47670006;
constexpr std::uint32_t kLinuxEnviron = 0x47670007;
constexpr std::uint32_t kLinuxAuxv = 0x47670008;
constexpr std::uint32_t kLinuxMaps = 0x47670009;
// Byte pattern searched for in the dumped stack bytes to tell whether a stack word made it into
// the dump.
constexpr char kStackMarker[] = "\x88\x77\x66\x55\x44\x33\x22\x11";
// Put into the target's environment by the environment tests; finding it in the file shows that
// environment bytes reached the dump.
constexpr char kSecret[] = "nvse-secret-value-7f3a91";

// Runs the program and loads its dump; fails the test when either goes wrong.
MinidumpReader DumpOfTarget(const TempFolder& folder, const std::string& mode,
                            const std::string& options, TargetRun* run = nullptr,
                            const std::string& environment = "") {
    const std::string dump = folder.Path(mode + ".dmp");
    TargetRun result = RunDumpTarget(mode, dump, options, environment);
    // Checks here use EXPECT because gtest's ASSERT cannot be used in a function that returns a
    // value. A failed run or load still returns the reader, and the calling test goes on.
    EXPECT_EQ(result.values["written"], "1") << result.output;
    MinidumpReader reader;
    EXPECT_TRUE(reader.Load(dump)) << reader.Error();
    if (run != nullptr) {
        *run = result;
    }
    return reader;
}

// Returns the first module whose name ends with suffix, or null, so callers match a module without
// knowing its folder.
const DumpModule* ModuleNamed(const MinidumpReader& reader, const std::string& suffix) {
    for (const DumpModule& module : reader.Modules()) {
        if (module.name.size() >= suffix.size() &&
            module.name.compare(module.name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            return &module;
        }
    }
    return nullptr;
}

// Searches only the bytes at the thread's stack descriptor, a location the reader has checked lies
// in the file.
bool StackHolds(const MinidumpReader& reader, const DumpThread& thread, const std::string& bytes) {
    const std::string stack = reader.Bytes().substr(thread.stack.fileOffset, thread.stack.size);
    return stack.find(bytes) != std::string::npos;
}

TEST(DumpStructure, ThreadsDumpHoldsEveryThreadWithItsStack) {
    TempFolder folder;
    TargetRun run;
    const MinidumpReader reader = DumpOfTarget(folder, "threads", "", &run);
    EXPECT_TRUE(run.missing.empty()) << run.output;
    ASSERT_EQ(reader.Threads().size(), 4u);  // main and three workers
    for (const DumpThread& thread : reader.Threads()) {
        // Every thread entry must carry the same context flags value.
        EXPECT_EQ(thread.contextFlags, 0x0010000Bu);
        EXPECT_GT(thread.stack.size, 0u);
        // The stack starts at most the red zone below the stack pointer.
        EXPECT_LE(thread.stack.start, thread.rsp);
        // 128 is the red zone, and 15 is the most that rounding the start down to 16 bytes can
        // add, as in the memory-plan cases.
        EXPECT_LE(thread.rsp - thread.stack.start, 128u + 15u);
        EXPECT_LE(thread.stack.size, platform::kDumpStackLimit);
        EXPECT_NE(thread.threadPointer, 0u);
    }
    EXPECT_FALSE(reader.Exception().has_value());
    EXPECT_FALSE(reader.HasStream(9));  // no Memory64 list in a default dump
}

TEST(DumpStructure, SystemInfoAndLinuxStreams) {
    TempFolder folder;
    TargetRun run;
    const MinidumpReader reader = DumpOfTarget(folder, "threads", "", &run);
    // Fixed architecture and platform values expected from the writer. rfind at position 0 tests
    // that the CSD version starts with "Linux ".
    EXPECT_EQ(reader.System().architecture, 9);
    EXPECT_EQ(reader.System().platform, 0x8201u);
    EXPECT_GE(reader.System().processorCount, 1);
    EXPECT_EQ(reader.System().csdVersion.rfind("Linux ", 0), 0u) << reader.System().csdVersion;
    // Every Linux stream except the environment must be present and non-empty; the environment is
    // left out by default.
    for (std::uint32_t stream : {kLinuxCpuInfo, kLinuxProcStatus, kLinuxLsbRelease, kLinuxCmdLine,
                                 kLinuxAuxv, kLinuxMaps}) {
        EXPECT_FALSE(reader.StreamBytes(stream).empty()) << std::hex << stream;
    }
    EXPECT_NE(reader.StreamBytes(kLinuxCmdLine).find("nvse_dump_target"), std::string::npos);
    EXPECT_NE(reader.StreamBytes(kLinuxMaps).find("nvse_dump_target"), std::string::npos);
    // The process status stream reports all four threads.
    EXPECT_NE(reader.StreamBytes(kLinuxProcStatus).find("Threads:\t4"), std::string::npos);
    EXPECT_NE(reader.StreamBytes(kLinuxCpuInfo).find("processor"), std::string::npos);
}

TEST(DumpStructure, CrashDumpRecordsTheFaultAndTheFaultingContext) {
    TempFolder folder;
    const MinidumpReader reader = DumpOfTarget(folder, "crash", "");
    ASSERT_TRUE(reader.Exception().has_value());
    const DumpExceptionRecord& exception = *reader.Exception();
    EXPECT_EQ(exception.code, static_cast<std::uint32_t>(SIGSEGV));
    EXPECT_EQ(exception.flags, static_cast<std::uint32_t>(SEGV_MAPERR));
    EXPECT_EQ(exception.address, 0u);  // the data address of the null write
    EXPECT_EQ(exception.parameterCount, 2u);
    // The exception's parameter count and its first parameter take fixed values here.
    EXPECT_EQ(exception.parameters[0], 1u);
    // The faulting thread's entry shows the fault, not the signal handler.
    const DumpThread* faulting = nullptr;
    for (const DumpThread& thread : reader.Threads()) {
        if (thread.tid == exception.tid) {
            faulting = &thread;
        }
    }
    ASSERT_NE(faulting, nullptr);
    EXPECT_EQ(faulting->rip, exception.rip);
    // The faulting thread's stack bytes hold the marker.
    EXPECT_TRUE(StackHolds(reader, *faulting, kStackMarker));
    // The code around the faulting instruction is in the dump.
    EXPECT_TRUE(reader.ReadMemory(exception.rip - 16, 32).has_value());
}

TEST(DumpStructure, PtraceRefusedDumpHoldsTheCallingThreadAndSaysWhatIsMissing) {
    TempFolder folder;
    TargetRun run;
    // With ptrace refused, the dump keeps only the calling thread. A single missing entry names
    // the other threads, while the maps stream and the modules still come through.
    const MinidumpReader reader = DumpOfTarget(folder, "threads", "--no-ptrace", &run);
    ASSERT_EQ(run.missing.size(), 1u) << run.output;
    EXPECT_NE(run.missing[0].find("threads other than the calling one"), std::string::npos);
    ASSERT_EQ(reader.Threads().size(), 1u);
    EXPECT_TRUE(StackHolds(reader, reader.Threads()[0], kStackMarker));
    EXPECT_FALSE(reader.StreamBytes(kLinuxMaps).empty());
    EXPECT_FALSE(reader.Modules().empty());
}

TEST(DumpStructure, WithoutAHelperProcessTheWriterDumpsTheCallingThreadItself) {
    TempFolder folder;
    TargetRun run;
    const MinidumpReader reader = DumpOfTarget(folder, "threads", "--no-clone", &run);
    // Without a helper process, the run reports no seccomp value. The single missing entry names
    // the lack of a helper and EPERM, and the status stream still counts four threads though only
    // one is dumped.
    ASSERT_EQ(run.values.count("seccomp"), 0u) << run.output;
    ASSERT_EQ(run.missing.size(), 1u) << run.output;
    EXPECT_NE(run.missing[0].find("no helper process"), std::string::npos) << run.missing[0];
    EXPECT_NE(run.missing[0].find("EPERM"), std::string::npos) << run.missing[0];
    ASSERT_EQ(reader.Threads().size(), 1u);
    EXPECT_TRUE(StackHolds(reader, reader.Threads()[0], kStackMarker));
    EXPECT_NE(reader.StreamBytes(kLinuxProcStatus).find("Threads:\t4"), std::string::npos);
}

TEST(DumpStructure, CrashWithPtraceRefusedStillShowsTheFault) {
    TempFolder folder;
    const MinidumpReader reader = DumpOfTarget(folder, "crash", "--no-ptrace");
    ASSERT_TRUE(reader.Exception().has_value());
    ASSERT_EQ(reader.Threads().size(), 1u);
    // Even with one thread, its instruction pointer matches the exception's.
    EXPECT_EQ(reader.Threads()[0].rip, reader.Exception()->rip);
    EXPECT_TRUE(StackHolds(reader, reader.Threads()[0], kStackMarker));
}

TEST(DumpModules, EveryModuleWithItsBuildIdAndOneWithout) {
    TempFolder folder;
    const MinidumpReader reader = DumpOfTarget(folder, "threads", "");
    const DumpModule* program = ModuleNamed(reader, "/nvse_dump_target");
    ASSERT_NE(program, nullptr);
    // The build id read from the target file itself, to compare with the dump's CodeView record.
    const std::vector<std::uint8_t> buildId = BuildIdOfFile(DumpTargetPath());
    ASSERT_FALSE(buildId.empty());
    std::vector<std::uint8_t> expected = {'L', 'E', 'p', 'B'};  // "BpEL" little-endian
    expected.insert(expected.end(), buildId.begin(), buildId.end());
    EXPECT_EQ(program->codeView, expected);
    EXPECT_NE(program->timeStamp, 0u);

    // A library built without a build id: its CodeView is empty, yet its size and version fields
    // are filled.
    const DumpModule* library = ModuleNamed(reader, "/libnvse_nobuildid.so.1");
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(library->codeView.empty());
    EXPECT_GT(library->size, 0u);
    EXPECT_EQ(library->versionSignature, 0xFEEF04BDu);
    EXPECT_EQ(library->fileVersionHigh, 0x00010002u);  // 1.2
    EXPECT_EQ(library->fileVersionLow, 0x00030000u);   // 3.0

    const DumpModule* vdso = ModuleNamed(reader, "linux-vdso.so.1");
    ASSERT_NE(vdso, nullptr);
    // The literal is split so that the hex escape \x7f does not swallow the following 'E', which
    // is a hex digit. The four bytes at the vdso's base must be the ELF magic.
    EXPECT_TRUE(reader.ReadMemory(vdso->base, 4).value_or("") ==
                "\x7f"
                "ELF");
}

// What each dump type adds to the dump (markers placed by the program).
struct MemoryCase {
    const char* name;
    std::uint32_t type;
    bool heapMarker;  // a heap block that only a stack word points to
    // A string in the program's .data; -1: either (the worker threads hold pointers to the
    // program's mutex and condition, which lie near it, so indirect memory may take it).
    int dataMarker;
    bool largeBlock;   // a page of an 8 MiB heap block nothing on the stack points into
    bool stackMarker;  // a stack word that points nowhere
    bool folders;      // module names with their folders
};

class DumpMemoryTest : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(DumpMemoryTest, HoldsWhatTheDumpTypeAsksFor) {
    const MemoryCase& c = GetParam();
    TempFolder folder;
    TargetRun run;
    const MinidumpReader reader =
        DumpOfTarget(folder, "threads", "--type=" + std::to_string(c.type), &run);
    // The header's flags field echoes the requested type.
    EXPECT_EQ(reader.Flags(), c.type);
    const auto heap = reader.ReadMemory(run.Address("heap_marker"), 16);
    // A missing range and wrong bytes both count as absent.
    EXPECT_EQ(heap.has_value() && *heap == "NVSE-HEAP-MARKER", c.heapMarker);
    const auto data = reader.ReadMemory(run.Address("data_marker"), 16);
    // -1 skips the data check.
    if (c.dataMarker >= 0) {
        EXPECT_EQ(data.has_value() && *data == "NVSE-DATA-MARKER", c.dataMarker == 1);
    }
    // Reads 100 pages into the large block, well past its start.
    const auto large = reader.ReadMemory(run.Address("large_block") + 100 * 4096, 16);
    EXPECT_EQ(large.has_value() && *large == "NVSE-HEAP-MARKER", c.largeBlock);
    const DumpThread* main = nullptr;
    for (const DumpThread& thread : reader.Threads()) {
        // The main thread's tid equals the process id.
        if (thread.tid == std::stoul(run.values["pid"])) {
            main = &thread;
        }
    }
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(StackHolds(reader, *main, kStackMarker), c.stackMarker);
    for (const DumpModule& module : reader.Modules()) {
        // The vdso name has no folder under any type, so it is skipped.
        if (module.name != "linux-vdso.so.1") {
            EXPECT_EQ(module.name.find('/') != std::string::npos, c.folders) << module.name;
        }
    }
    // The Memory64 stream must appear exactly in the cases that hold the large block.
    EXPECT_EQ(reader.HasStream(9), c.largeBlock);
}

INSTANTIATE_TEST_SUITE_P(
    DumpTypes, DumpMemoryTest,
    ::testing::Values(MemoryCase{"Plain", 0x000, false, false, false, true, true},
                      MemoryCase{"DataSegments", 0x001, false, true, false, true, true},
                      MemoryCase{"FullMemory", 0x002, true, true, true, true, true},
                      MemoryCase{"FilterMemory", 0x008, false, false, false, false, true},
                      MemoryCase{"IndirectMemory", 0x040, true, -1, false, true, true},
                      MemoryCase{"FilterModulePaths", 0x080, false, false, false, true, false},
                      MemoryCase{"PrivateReadWrite", 0x200, true, true, true, true, true},
                      MemoryCase{"IgnoredFlags", 0x004 | 0x010 | 0x020, false, false, false, true,
                                 true}),
    [](const ::testing::TestParamInfo<MemoryCase>& info) { return info.param.name; });

TEST(DumpMemory, ProcessThreadDataHoldsEveryThreadPointer) {
    TempFolder folder;
    const MinidumpReader reader = DumpOfTarget(folder, "threads", "--type=0x100");
    for (const DumpThread& thread : reader.Threads()) {
        // 64 bytes at each thread pointer must be in the dump.
        EXPECT_TRUE(reader.ReadMemory(thread.threadPointer, 64).has_value()) << thread.tid;
        // glibc's thread control block starts with a pointer to itself.
        const auto self = reader.ReadMemory(thread.threadPointer, 8);
        ASSERT_TRUE(self.has_value());
        std::uint64_t value = 0;
        // Copied out with memcpy, since the string's bytes need not be aligned for a 64-bit read.
        std::memcpy(&value, self->data(), 8);
        EXPECT_EQ(value, thread.threadPointer);
    }
}

TEST(DumpMemory, FullMemoryListCoversTheFileToItsEnd) {
    TempFolder folder;
    const MinidumpReader reader = DumpOfTarget(folder, "threads", "--type=0x2");
    ASSERT_FALSE(reader.Memory64List().empty());
    const DumpMemoryRange& last = reader.Memory64List().back();
    // The Memory64 data comes last: the last range must end exactly at the file's end.
    EXPECT_EQ(last.fileOffset + last.size, reader.Bytes().size());
    // Stacks stay in the 32-bit memory list too, for tools that read only that one.
    for (const DumpThread& thread : reader.Threads()) {
        EXPECT_GT(thread.stack.size, 0u);
    }
    // The 32-bit memory list must still have entries alongside the Memory64 list.
    EXPECT_FALSE(reader.MemoryList().empty());
}

// The environment can hold secrets: it is left out unless asked for, also from the strings
// on the main thread's stack. (A full-memory dump holds the copies that the process itself
// made, as a sanitizer runtime does, so there only the stack is checked.)
struct EnvironmentCase {
    const char* name;
    const char* options;
    // Whether the environment stream, and with it the secret, is expected in the file.
    bool secretInFile;
};

class DumpEnvironmentTest : public ::testing::TestWithParam<EnvironmentCase> {};

TEST_P(DumpEnvironmentTest, SecretOnlyWhenAskedFor) {
    const EnvironmentCase& c = GetParam();
    TempFolder folder;
    TargetRun run;
    const MinidumpReader reader = DumpOfTarget(folder, "threads", c.options, &run,
                                               std::string("NVSE_TEST_SECRET=") + kSecret);
    EXPECT_EQ(reader.HasStream(kLinuxEnviron), c.secretInFile);
    if (c.secretInFile) {
        EXPECT_NE(reader.StreamBytes(kLinuxEnviron).find(kSecret), std::string::npos);
    }
    // Without a Memory64 list, the whole file is searched for the secret.
    if (reader.Memory64List().empty()) {
        EXPECT_EQ(reader.Bytes().find(kSecret) != std::string::npos, c.secretInFile);
        return;
    }
    // The main thread's tid equals the process id.
    const std::uint64_t pid = std::stoul(run.values["pid"]);
    bool checked = false;
    for (const DumpThread& thread : reader.Threads()) {
        for (const DumpMemoryRange& range : reader.Memory64List()) {
            // Takes the Memory64 range holding the main thread's stack pointer. Only those bytes
            // are searched, because other full-memory ranges may hold the process's own copies.
            if (thread.tid == pid && range.start <= thread.rsp &&
                thread.rsp < range.start + range.size) {
                const std::string stack = reader.Bytes().substr(range.fileOffset, range.size);
                EXPECT_EQ(stack.find(kSecret) != std::string::npos, c.secretInFile);
                checked = true;
            }
        }
    }
    // At least one such range must exist, or the check above tested nothing.
    EXPECT_TRUE(checked) << "no Memory64 range holds the main thread's stack";
}

INSTANTIATE_TEST_SUITE_P(Environment, DumpEnvironmentTest,
                         ::testing::Values(EnvironmentCase{"Default", "", false},
                                           EnvironmentCase{"FullMemory", "--type=0x2", false},
                                           EnvironmentCase{"AskedFor", "--env", true}),
                         [](const ::testing::TestParamInfo<EnvironmentCase>& info) {
                             return info.param.name;
                         });

// ---- The writer called in this test process

void CollectPath(void* parameter, const platform::LoadedModule& module) {
    // The parameter is the callbackParameter given in DumpOptions, here the test's vector of
    // paths.
    static_cast<std::vector<std::string>*>(parameter)->push_back(module.path);
}

TEST(WriteMinidumpApi, ModuleCallbackSeesEveryModuleTheDumpLists) {
    TempFolder folder;
    std::vector<std::string> paths;
    DumpOptions options;
    options.moduleCallback = &CollectPath;
    options.callbackParameter = &paths;
    const DumpResult result = WriteMinidump(folder.Path("self.dmp"), options);
    ASSERT_TRUE(result.written) << result.missing;
    MinidumpReader reader;
    ASSERT_TRUE(reader.Load(folder.Path("self.dmp"))) << reader.Error();
    // Same count and same order, so the callback sees the modules in the order the dump lists
    // them.
    ASSERT_EQ(paths.size(), reader.Modules().size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(paths[i], reader.Modules()[i].name);
    }
}

TEST(WriteMinidumpApi, CreatesThePrivateFileAndReplacesAnOldOne) {
    TempFolder folder;
    const std::string path = folder.Path("old.dmp");
    std::ofstream(path) << "old contents";
    // 0644 makes the check below show that the mode became 0600 rather than being kept from the
    // old file.
    chmod(path.c_str(), 0644);
    ASSERT_TRUE(WriteMinidump(path, {}).written);
    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    MinidumpReader reader;
    // The old contents are gone: the whole file now loads as a minidump.
    EXPECT_TRUE(reader.Load(path)) << reader.Error();
}

TEST(WriteMinidumpApi, NeverWritesThroughASymbolicLink) {
    TempFolder folder;
    const std::string target = folder.Path("target.txt");
    std::ofstream(target) << "keep me";
    const std::string link = folder.Path("link.dmp");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    const DumpResult result = WriteMinidump(link, {});
    EXPECT_FALSE(result.written);
    // The failure is reported as ELOOP in missing, and the link's target keeps its contents.
    EXPECT_NE(result.missing.find("ELOOP"), std::string::npos) << result.missing;
    std::ifstream kept(target);
    std::string contents;
    std::getline(kept, contents);
    EXPECT_EQ(contents, "keep me");
}

TEST(WriteMinidumpApi, FailsForAMissingFolderOrAFifo) {
    TempFolder folder;
    // A missing folder is not created; the write just fails.
    EXPECT_FALSE(WriteMinidump(folder.Path("no/such/folder.dmp"), {}).written);
    const std::string fifo = folder.Path("fifo.dmp");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(WriteMinidump(fifo, {}).written);  // and does not block
}

TEST(WriteMinidumpApi, SignalsForExceptionCodes) {
    // Each exception code paired with its expected signal. Codes with no signal, including 0, give
    // 0.
    const std::pair<std::uint32_t, int> cases[] = {{0xC0000005, SIGSEGV},
                                                   {0xC00000FD, SIGSEGV},
                                                   {0xC0000006, SIGBUS},
                                                   {0x80000002, SIGBUS},
                                                   {0xC000001D, SIGILL},
                                                   {0xC0000096, SIGILL},
                                                   {0xC0000094, SIGFPE},
                                                   {0xC000008C, SIGFPE},
                                                   {0xC0000095, SIGFPE},
                                                   {0x80000003, SIGTRAP},
                                                   {0x80000004, SIGTRAP},
                                                   {0x40000015, SIGABRT},
                                                   {0xC0000409, SIGABRT},
                                                   {0xC000008B, 0},
                                                   {0xC0000097, 0},
                                                   {0xE0434352, 0},
                                                   {0, 0}};
    for (const auto& [code, signal] : cases) {
        // The code is printed in hex on a mismatch, matching the table.
        EXPECT_EQ(platform::SignalForExceptionCode(code), signal) << std::hex << code;
    }
}

}  // namespace
}  // namespace nvse::test
