// The dumps as crash tools read them: lldb and Breakpad's dump_syms + minidump_stackwalk must
// name the test program's functions. A missing tool fails these tests (it never skips them).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "minidump_reader.h"
#include "platform/dump/minidump_writer.h"
#include "test_support.h"

namespace nvse::test {
namespace {

const char* const kWorkerFunctions[] = {"NvseTestWorkerBlockedOnCondition",
                                        "NvseTestWorkerBlockedInRead", "NvseTestWorkerSleeping"};

class CrashToolsTest : public ::testing::Test {
  protected:
    // Runs the program (it must write its dump) and returns lldb's output for the commands.
    std::string LldbOutput(const std::string& dumpPath, const std::string& commands) {
        std::string why;
        const std::string lldb = LldbPath(&why);
        if (lldb.empty()) {
            ADD_FAILURE() << why;
            return {};
        }
        const std::string out = folder_.Path("lldb-out.txt");
        RunCommand("timeout 120 " + Quoted(lldb) + " --batch -c " + Quoted(dumpPath) + " " +
                   Quoted(DumpTargetPath()) + " " + commands + " > " + Quoted(out) + " 2>&1");
        return RunCommand("cat " + Quoted(out)).output;
    }

    // Breakpad symbol files for the test program and for every library the dump lists (their
    // call frame information lets the walker leave the blocking system calls and, in a
    // sanitizer build, the sanitizer's interceptors), then minidump_stackwalk's output.
    std::string StackwalkOutput(const std::string& dumpPath) {
        std::string why;
        const std::string dumpSyms = BreakpadToolPath("dump_syms", &why);
        const std::string stackwalk = BreakpadToolPath("minidump_stackwalk", &why);
        if (dumpSyms.empty() || stackwalk.empty()) {
            ADD_FAILURE() << why;
            return {};
        }
        MinidumpReader reader;
        EXPECT_TRUE(reader.Load(dumpPath)) << reader.Error();
        const std::string symbols = folder_.Path("symbols");
        AddSymbols(dumpSyms, DumpTargetPath(), symbols);
        for (const DumpModule& module : reader.Modules()) {
            if (module.name.find("/lib") != std::string::npos &&
                std::filesystem::exists(module.name)) {
                AddSymbols(dumpSyms, module.name, symbols);
            }
        }
        return RunCommand(Quoted(stackwalk) + " " + Quoted(dumpPath) + " " + Quoted(symbols) +
                          " 2>/dev/null")
            .output;
    }

    void AddSymbols(const std::string& dumpSyms, const std::string& binary,
                    const std::string& symbols) {
        const CommandResult result =
            RunCommand(Quoted(dumpSyms) + " " + Quoted(binary) + " 2>/dev/null");
        ASSERT_EQ(result.exitCode, 0) << "dump_syms failed for " << binary;
        // "MODULE Linux x86_64 <id> <name>"
        const std::string first = result.output.substr(0, result.output.find('\n'));
        const std::size_t nameAt = first.rfind(' ');
        const std::size_t idAt = first.rfind(' ', nameAt - 1);
        const std::string name = first.substr(nameAt + 1);
        const std::string id = first.substr(idAt + 1, nameAt - idAt - 1);
        const std::filesystem::path folder = std::filesystem::path(symbols) / name / id;
        std::filesystem::create_directories(folder);
        std::ofstream(folder / (name + ".sym")) << result.output;
    }

    // The text of one "Thread N" section of minidump_stackwalk's output.
    static std::string StackwalkThread(const std::string& output, const std::string& heading) {
        const std::size_t start = output.find(heading);
        if (start == std::string::npos) {
            return {};
        }
        const std::size_t end = output.find("\nThread ", start + heading.size());
        return output.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }

    TempFolder folder_;
};

TEST_F(CrashToolsTest, LldbShowsEveryThreadInItsNamedFunction) {
    const std::string dump = folder_.Path("threads.dmp");
    ASSERT_EQ(RunDumpTarget("threads", dump).values["written"], "1");
    const std::string output = LldbOutput(dump, "-o 'thread backtrace all'");
    EXPECT_NE(output.find("NvseTestMainWritesDump"), std::string::npos) << output;
    for (const char* function : kWorkerFunctions) {
        EXPECT_NE(output.find(function), std::string::npos) << function << "\n" << output;
    }
}

TEST_F(CrashToolsTest, LldbShowsTheCallingThreadWhenPtraceIsRefused) {
    const std::string dump = folder_.Path("alone.dmp");
    const TargetRun run = RunDumpTarget("threads", dump, "--no-ptrace");
    ASSERT_EQ(run.values.at("written"), "1");
    const std::string output = LldbOutput(dump, "-o 'thread backtrace all'");
    EXPECT_NE(output.find("NvseTestMainWritesDump"), std::string::npos) << output;
    EXPECT_NE(output.find("main("), std::string::npos) << output;
}

TEST_F(CrashToolsTest, LldbReadsTheHeapOfAFullMemoryDump) {
    const std::string dump = folder_.Path("full.dmp");
    const TargetRun run = RunDumpTarget("threads", dump, "--type=0x2");
    ASSERT_EQ(run.values.at("written"), "1");
    // A page in the middle of the 8 MiB block, which only the Memory64 list holds.
    const std::uint64_t address = run.Address("large_block") + 100 * 4096;
    const std::string output =
        LldbOutput(dump, "-o 'memory read -s1 -fc -c16 " + std::to_string(address) + "'");
    EXPECT_NE(output.find("NVSE-HEAP-MARKER"), std::string::npos) << output;
}

TEST_F(CrashToolsTest, StackwalkNamesTheFunctionsOfEveryThread) {
    const std::string dump = folder_.Path("threads.dmp");
    ASSERT_EQ(RunDumpTarget("threads", dump).values["written"], "1");
    const std::string output = StackwalkOutput(dump);
    // Without an exception the dumping thread comes first.
    EXPECT_NE(StackwalkThread(output, "Thread 0").find("nvse_dump_target!NvseTestMainWritesDump"),
              std::string::npos)
        << output;
    for (const char* function : kWorkerFunctions) {
        EXPECT_NE(output.find(std::string("nvse_dump_target!") + function), std::string::npos)
            << function << "\n"
            << output;
    }
}

// The crash dump as the program writes it in its own signal handler, and as a crash reporter
// writes it from outside while the crashed program waits in its handler.
enum class WrittenBy { kTheCrashedProcess, kAnotherProcess };

class CrashDumpToolsTest : public CrashToolsTest, public ::testing::WithParamInterface<WrittenBy> {
  protected:
    // Writes the crash dump; empty when that failed (the test has failed then).
    std::string CrashDump() {
        const std::string dump = folder_.Path("crash.dmp");
        if (GetParam() == WrittenBy::kTheCrashedProcess) {
            const TargetRun run = RunDumpTarget("crash", dump);
            EXPECT_EQ(run.values.count("written") ? run.values.at("written") : "", "1")
                << run.output;
            return dump;
        }
        WaitingCrash crash;
        if (!crash.IsWaiting()) {
            ADD_FAILURE() << crash.Output().output;
            return {};
        }
        const platform::DumpResult result =
            platform::WriteMinidumpOfProcess(dump, crash.DumpOptions());
        EXPECT_TRUE(result.written) << result.missing;
        return dump;
    }
};

TEST_P(CrashDumpToolsTest, LldbStopsTheCrashedThreadInTheFaultingFunction) {
    const std::string dump = CrashDump();
    ASSERT_FALSE(dump.empty());
    const std::string output = LldbOutput(dump, "-o 'thread backtrace'");
    EXPECT_NE(output.find("stop reason = signal SIGSEGV"), std::string::npos) << output;
    const std::size_t frame0 = output.find("frame #0");
    ASSERT_NE(frame0, std::string::npos) << output;
    EXPECT_NE(output.substr(frame0, output.find('\n', frame0) - frame0)
                  .find("NvseTestCrashesOnNullWrite"),
              std::string::npos)
        << output;
}

TEST_P(CrashDumpToolsTest, StackwalkNamesTheCrashingFunction) {
    const std::string dump = CrashDump();
    ASSERT_FALSE(dump.empty());
    const std::string output = StackwalkOutput(dump);
    EXPECT_NE(output.find("Crash reason:  SIGSEGV"), std::string::npos) << output;
    const std::string crashed = StackwalkThread(output, "(crashed)");
    EXPECT_NE(crashed.find(" 0  nvse_dump_target!NvseTestCrashesOnNullWrite"), std::string::npos)
        << output;
}

INSTANTIATE_TEST_SUITE_P(WrittenBy, CrashDumpToolsTest,
                         ::testing::Values(WrittenBy::kTheCrashedProcess,
                                           WrittenBy::kAnotherProcess),
                         [](const ::testing::TestParamInfo<WrittenBy>& info) {
                             return info.param == WrittenBy::kTheCrashedProcess
                                        ? "TheCrashedProcess"
                                        : "AnotherProcess";
                         });

}  // namespace
}  // namespace nvse::test
