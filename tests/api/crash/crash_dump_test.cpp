// The memory dump of a crash report, written by the reporter from outside the crashed process:
// lldb and Breakpad's minidump_stackwalk name the crashing function on the crashing thread, and
// the payload names the faulting module.
#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "collector_process.h"
#include "crash_child_process.h"
#include "crash_test_tools.h"
#include "support/temp_folder.h"

namespace nvse::test {
namespace {

// One parameter row: the kind is the host's only argument, the function is what both lldb and
// minidump_stackwalk must name on the crashing thread, and the module must appear inside the
// payload's ExceptionModuleName element.
struct DumpCase {
    const char* kind;
    const char* function;  // the function that crashed
    const char* module;    // the faulting module (where the signal came from); null: the host
};

// gtest prints a parameter with this overload, so a failing row is shown by its kind alone instead
// of as raw bytes.
void PrintTo(const DumpCase& crash, std::ostream* out) {
    *out << crash.kind;
}

// Each test gets its own temporary folder: runtime, state, host and run subfolders, a copy of the
// crash child as the host program, a collector storing into data, and a SendError.ini beside the
// host that points at that collector.
class CrashDumpTest : public ::testing::TestWithParam<DumpCase> {
  protected:
    void SetUp() override {
        for (const char* name : {"runtime", "state", "host", "run"}) {
            std::filesystem::create_directory(std::filesystem::path(folder_.Path()) / name);
        }
        // owner_all replaces the folder's permissions with owner read, write and execute only, the
        // mode the XDG base directory rules ask of XDG_RUNTIME_DIR.
        std::filesystem::permissions(std::filesystem::path(folder_.Path()) / "runtime",
                                     std::filesystem::perms::owner_all);
        // HostProgram() names this copy, and a null module in a row means its full path is the
        // module expected in the payload.
        std::filesystem::copy_file(NVSE_CRASH_CHILD_PATH, HostProgram());
        collector_ =
            std::make_unique<CollectorProcess>(std::filesystem::path(folder_.Path()) / "data");
        // The settings need collector_->url(), so they can only be written after the collector has
        // started.
        std::ofstream(std::filesystem::path(folder_.Path()) / "host" / "SendError.ini")
            << "[CONFIG]\nSend2Url=" << collector_->url() << "\nDtdUrl=x\nNonInteractiveSend=1\n";
    }

    std::filesystem::path HostProgram() const {
        return std::filesystem::path(folder_.Path()) / "host" / "nvhost";
    }

    // Crashes the host; the dump of its one report, extracted, or an empty path.
    std::filesystem::path CrashAndFetchDump(const std::string& kind) {
        ChildRun run;
        run.program = HostProgram();
        run.arguments = {kind};
        run.folder = std::filesystem::path(folder_.Path()) / "run";
        // The XDG folders point into the temporary folder, and the display variables get nullopt,
        // so the crash runs as if no display were present.
        run.environment["NVSE_REPORTER_PROGRAM"] = NVSE_REPORTER_PATH;
        run.environment["XDG_RUNTIME_DIR"] =
            (std::filesystem::path(folder_.Path()) / "runtime").string();
        run.environment["XDG_STATE_HOME"] =
            (std::filesystem::path(folder_.Path()) / "state").string();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            run.environment[name] = std::nullopt;
        }
        const ChildEnd end = RunCrashingChild(run);
        // EXPECT rather than ASSERT: gtest's ASSERT can only return from a void function, and this
        // one returns a path; the caller's check for an empty path stops the test.
        EXPECT_TRUE(end.ended && WIFSIGNALED(end.status)) << end.status;
        // The collector is stopped before its archive is read, so the file is read only after the
        // collector process has ended.
        collector_->Stop();
        // Payload archives are numbered from 1, and each test crashes the host once, so 1.zip is
        // its one report.
        const auto archive = std::filesystem::path(folder_.Path()) / "data" / "payloads" / "1.zip";
        const auto dump = std::filesystem::path(folder_.Path()) / "MemDump.dmp";
        if (!ExtractEntry(archive, "MemDump.dmp", dump)) {
            return {};
        }
        // The result is not checked: a missing Report.xml makes the test's ExceptionModuleName
        // assertion fail instead.
        ExtractEntry(archive, "Report.xml", std::filesystem::path(folder_.Path()) / "Report.xml");
        return dump;
    }

    // Only the host's symbols are written; an empty string tells the caller that dump_syms gave
    // none.
    std::string Symbols() {
        const auto symbols = std::filesystem::path(folder_.Path()) / "symbols";
        return AddBreakpadSymbols(HostProgram(), symbols) ? symbols.string() : std::string();
    }

    TempFolder folder_;
    std::unique_ptr<CollectorProcess> collector_;
};

TEST_P(CrashDumpTest, CrashToolsNameTheCrashingFunctionOnTheCrashingThread) {
    const DumpCase& crash = GetParam();
    // A non-null reason from SanitizerSkipReason skips this kind before anything is run.
    if (const char* why = SanitizerSkipReason(crash.kind)) {
        GTEST_SKIP() << why;
    }
    const auto dump = CrashAndFetchDump(crash.kind);
    ASSERT_FALSE(dump.empty()) << "the payload holds no dump";

    // lldb selects the thread of the exception stream.
    const std::string lldb = CommandOutput("timeout 120 lldb --batch -c " + Quoted(dump.string()) +
                                           " -o 'thread backtrace' 2>&1");
    // lldb marks its selected thread with "* thread #"; the function is looked for from that line
    // on.
    const std::size_t selected = lldb.find("* thread #");
    ASSERT_NE(selected, std::string::npos) << lldb;
    EXPECT_NE(lldb.find(crash.function, selected), std::string::npos) << lldb;

    ASSERT_EQ(access(ToolPath("minidump_stackwalk").c_str(), X_OK), 0)
        << "Breakpad's tools are missing: build the target nvse_dump_crash_tools";
    const std::string symbols = Symbols();
    ASSERT_FALSE(symbols.empty());
    const std::string walk =
        CommandOutput(Quoted(ToolPath("minidump_stackwalk")) + " " + Quoted(dump.string()) + " " +
                      Quoted(symbols) + " 2>/dev/null");
    // The crashing thread's text runs from "(crashed)" to the next "\nThread " header; when there
    // is none, substr with npos takes the rest of the output.
    const std::size_t crashed = walk.find("(crashed)");
    ASSERT_NE(crashed, std::string::npos) << walk;
    const std::size_t next = walk.find("\nThread ", crashed);
    const std::string thread =
        walk.substr(crashed, next == std::string::npos ? next : next - crashed);
    EXPECT_NE(thread.find(crash.function), std::string::npos) << walk;

    const std::string payload = ReadWholeFile(std::filesystem::path(folder_.Path()) / "Report.xml");
    // A null module means the host program's own path; "/libc.so.6" is matched as a part of the
    // element, wherever it stands in it.
    const std::string module = crash.module != nullptr ? crash.module : HostProgram().string();
    const std::size_t named = payload.find("<ExceptionModuleName>");
    ASSERT_NE(named, std::string::npos) << payload;
    EXPECT_NE(
        payload.substr(named, payload.find("</ExceptionModuleName>", named) - named).find(module),
        std::string::npos)
        << payload;
}

// Different kinds can crash in one function: malloc-lock and two-threads are both expected to end
// in CrashNullRead.
const DumpCase kDumps[] = {
    {"null-read", "CrashNullRead", nullptr},
    {"integer-divide", "CrashIntegerDivide", nullptr},
    {"illegal-instruction", "CrashIllegalInstruction", nullptr},
    {"stack-overflow-thread", "CrashStackOverflow", nullptr},
    {"malloc-lock", "CrashNullRead", nullptr},
    {"two-threads", "CrashNullRead", nullptr},
    // abort() raises its signal inside the C library.
    {"abort", "CrashAbort", "/libc.so.6"},
    {"malloc-corruption", "CrashInMalloc", "/libc.so.6"},
};

// gtest test names allow only letters, digits and underscores, so "null-read" becomes "null_read".
INSTANTIATE_TEST_SUITE_P(Kinds, CrashDumpTest, ::testing::ValuesIn(kDumps), [](const auto& info) {
    std::string name = info.param.kind;
    for (char& c : name) {
        c = c == '-' ? '_' : c;
    }
    return name;
});

}  // namespace
}  // namespace nvse::test
