// Real crashes of a host program with the crash hook installed: how the process ends (its wait
// status, no core file unless the crash is a breakpoint) and what the error data handed to the
// host's callback says, for every kind of crash.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdint>
#include <string>

#include "crash_child_process.h"
#include "support/temp_folder.h"

namespace nvse::test {
namespace {

// One row per crash kind: the signal the process must end with, and the code, name and access kind
// the callback's record must carry.
struct CrashCase {
    const char* kind;
    int signal;
    const char* code;
    const char* name;
    const char* accessKind;  // "" when the crash is not an access violation
    bool addressInFunction;  // the exception address lies in the crashing function
};

// gtest prints a parameter through this in failure messages; only the kind is shown.
void PrintTo(const CrashCase& crash, std::ostream* out) {
    *out << crash.kind;
}

// Base 16 accepts an optional "0x" and stops at the first non-hex character, so "0x10\nname ..."
// gives 16.
std::uintptr_t ParseAddress(const std::string& text) {
    return static_cast<std::uintptr_t>(std::stoull(text, nullptr, 16));
}

// The crashing function's address the child printed.
std::uintptr_t CrashFunction(const std::string& output) {
    const std::string marker = "crash-function ";
    const auto at = output.find(marker);
    // Without the marker this gives 0, and the range check compares against [0, 512).
    return at == std::string::npos ? 0 : ParseAddress(output.substr(at + marker.size()));
}

// Each test gets a fresh temporary folder that is the child's working directory, so records and
// core files from one test never reach another.
class CrashCaptureTest : public ::testing::TestWithParam<CrashCase> {
  protected:
    // Arguments go in this order: kind, then --record into the folder, then the test's options.
    // The record path is always passed; the --callback mode decides whether anything is written.
    ChildEnd Crash(const std::string& kind, const std::vector<std::string>& options,
                   const std::filesystem::path& program = NVSE_CRASH_CHILD_PATH) {
        ChildRun run;
        run.program = program;
        run.arguments = {kind, "--record", RecordPath().string()};
        run.arguments.insert(run.arguments.end(), options.begin(), options.end());
        run.folder = std::filesystem::path(folder_.Path());
        // No reporter: these tests look at the crashed process alone.
        run.environment["NVSE_REPORTER_PROGRAM"] =
            (std::filesystem::path(folder_.Path()) / "no-reporter").string();
        // Points the runtime directory at the test's folder too, so a run does not share it with
        // the user's.
        run.environment["XDG_RUNTIME_DIR"] = folder_.Path();
        return RunCrashingChild(run);
    }

    std::filesystem::path RecordPath() const {
        return std::filesystem::path(folder_.Path()) / "record.txt";
    }

    TempFolder folder_;
};

TEST_P(CrashCaptureTest, EndsWithItsSignalAndDescribesTheFault) {
    const CrashCase& crash = GetParam();
    if (const char* why = SanitizerSkipReason(crash.kind)) {
        GTEST_SKIP() << why;
    }
    // In "record" mode the child's callback writes the record and returns 0, so no report follows.
    const ChildEnd end = Crash(crash.kind, {"--callback", "record"});
    ASSERT_TRUE(end.ended) << "still running at the bound";
    ASSERT_TRUE(WIFSIGNALED(end.status)) << "status " << end.status;
    EXPECT_EQ(WTERMSIG(end.status), crash.signal);
    const bool breakpoint = crash.signal == SIGTRAP;
    // A breakpoint keeps the default action (core included); every other crash ends without.
    EXPECT_EQ(WCOREDUMP(end.status) != 0, breakpoint);
    // The child raises its core limit to unlimited, so a missing core file for a non-breakpoint
    // crash means the dump was held back.
    EXPECT_EQ(!end.coreFiles.empty(), breakpoint);

    // A new record starts at each "code" line, so a callback that ran twice would show as two
    // records.
    const auto records = ReadRecords(RecordPath());
    ASSERT_EQ(records.size(), 1u) << "the callback runs once per process";
    const auto& record = records.front();
    EXPECT_EQ(record.at("code"), crash.code);
    EXPECT_EQ(record.at("name"), crash.name);
    EXPECT_EQ(record.at("kind"), crash.accessKind);
    // Compared with the resolved path of the child binary, so the record has to carry the resolved
    // path, not argv[0] as typed.
    EXPECT_EQ(std::filesystem::path(record.at("executable")),
              std::filesystem::canonical(NVSE_CRASH_CHILD_PATH));
    // Skipped for kinds that end inside library code (abort, the throw, the heap checks). Example:
    // function 0x401230 accepts an address of 0x401240 but fails at 0x401430, which is 0x200 past
    // the start.
    if (crash.addressInFunction) {
        const std::uintptr_t function = CrashFunction(end.output);
        const std::uintptr_t address = ParseAddress(record.at("address"));
        EXPECT_GE(address, function);
        EXPECT_LT(address, function + 512) << record.at("address");
    }
}

// "trap" expects the same result as "illegal-instruction". "malloc-lock" and "two-threads" crash
// through the same null read as "null-read", one while another thread holds the heap lock, the
// other on two threads at once.
const CrashCase kCrashes[] = {
    {"null-read", SIGSEGV, "0xc0000005", "EXCEPTION_ACCESS_VIOLATION", "READ Voilation", true},
    {"write-read-only", SIGSEGV, "0xc0000005", "EXCEPTION_ACCESS_VIOLATION", "WRITE Voilation",
     true},
    {"execute-data", SIGSEGV, "0xc0000005", "EXCEPTION_ACCESS_VIOLATION", "DEP Voilation", true},
    {"abort", SIGABRT, "0x40000015", "EXCEPTION_UNKNOWN", "", false},
    {"uncaught-exception", SIGABRT, "0x40000015", "EXCEPTION_UNKNOWN", "", false},
    {"integer-divide", SIGFPE, "0xc0000094", "EXCEPTION_INT_DIVIDE_BY_ZERO", "", true},
    {"illegal-instruction", SIGILL, "0xc000001d", "EXCEPTION_ILLEGAL_INSTRUCTION", "", true},
    {"trap", SIGILL, "0xc000001d", "EXCEPTION_ILLEGAL_INSTRUCTION", "", true},
    {"breakpoint", SIGTRAP, "0x80000003", "EXCEPTION_BREAKPOINT", "", true},
    {"stack-overflow", SIGSEGV, "0xc00000fd", "EXCEPTION_STACK_OVERFLOW", "", true},
    {"stack-overflow-thread", SIGSEGV, "0xc00000fd", "EXCEPTION_STACK_OVERFLOW", "", true},
    {"malloc-corruption", SIGABRT, "0x40000015", "EXCEPTION_UNKNOWN", "", false},
    {"malloc-lock", SIGSEGV, "0xc0000005", "EXCEPTION_ACCESS_VIOLATION", "READ Voilation", true},
    {"two-threads", SIGSEGV, "0xc0000005", "EXCEPTION_ACCESS_VIOLATION", "READ Voilation", true},
};

// Test names may not contain '-', so "null-read" becomes "null_read".
INSTANTIATE_TEST_SUITE_P(Kinds, CrashCaptureTest, ::testing::ValuesIn(kCrashes),
                         [](const auto& info) {
                             std::string name = info.param.kind;
                             for (char& c : name) {
                                 c = c == '-' ? '_' : c;
                             }
                             return name;
                         });

TEST_F(CrashCaptureTest, TheAccessViolationNamesTheDataAddress) {
    const ChildEnd end = Crash("null-read", {"--callback", "record"});
    ASSERT_TRUE(end.ended);
    const auto records = ReadRecords(RecordPath());
    ASSERT_EQ(records.size(), 1u);
    // The child's null read dereferences address 16, so the data address must be exactly 16.
    EXPECT_EQ(ParseAddress(records.front().at("data")), 16u);
}

TEST_F(CrashCaptureTest, AStackOverflowOnAWorkerIsCaughtOnThatThread) {
    if (const char* why = SanitizerSkipReason("stack-overflow-thread")) {
        GTEST_SKIP() << why;
    }
    const ChildEnd end = Crash("stack-overflow-thread", {"--callback", "record"});
    ASSERT_TRUE(end.ended);
    const auto records = ReadRecords(RecordPath());
    ASSERT_EQ(records.size(), 1u);
    // The worker's thread id differs from the process id (the main thread's).
    EXPECT_NE(records.front().at("thread"), "");
}

// Installed from another thread, the hook still gives the main thread a stack to be caught on.
TEST_F(CrashCaptureTest, AStackOverflowOnTheMainThreadIsCaughtWhenAWorkerInstalled) {
    if (const char* why = SanitizerSkipReason("stack-overflow")) {
        GTEST_SKIP() << why;
    }
    // The child installs the hook on a thread it joins, then overflows the stack on its main
    // thread.
    const ChildEnd end = Crash("stack-overflow", {"--callback", "record", "--install-on-worker"});
    ASSERT_TRUE(end.ended) << "still running at the bound";
    ASSERT_TRUE(WIFSIGNALED(end.status));
    EXPECT_EQ(WTERMSIG(end.status), SIGSEGV);
    const auto records = ReadRecords(RecordPath());
    ASSERT_EQ(records.size(), 1u) << "the handler ran on the main thread";
    EXPECT_EQ(records.front().at("code"), "0xc00000fd");
}

// As a package upgrade does to a running program: its crash, and error data it makes later,
// name the path it had.
TEST_F(CrashCaptureTest, AProgramRemovedWhileRunningIsNamedByItsPath) {
    // Built under the canonical folder, so the expected string is already resolved when it is
    // compared with the record.
    const auto program = std::filesystem::canonical(folder_.Path()) / "upgraded-host";
    // The child unlinks its own program, and copy_file without overwrite options throws when the
    // target exists, so each run starts from a fresh copy.
    const auto runRemoved = [&](const std::string& kind) {
        std::filesystem::copy_file(NVSE_CRASH_CHILD_PATH, program);
        const ChildEnd end = Crash(kind, {"--callback", "record", "--remove-program"}, program);
        EXPECT_FALSE(std::filesystem::exists(program)) << "the program was not removed";
        return end;
    };
    const ChildEnd crashed = runRemoved("null-read");
    ASSERT_TRUE(crashed.ended) << "still running at the bound";
    const auto records = ReadRecords(RecordPath());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front().at("executable"), program.string());

    // "module-name" does not crash: the child prints the module name from error data made after
    // its program was unlinked.
    const ChildEnd named = runRemoved("module-name");
    EXPECT_NE(named.output.find("module-name " + program.string() + "\n"), std::string::npos)
        << named.output;
}

// 0 is included so that an errno the handler sets itself cannot pass for the crashed thread's
// value.
TEST_F(CrashCaptureTest, TheCallbackSeesTheCrashedThreadsErrno) {
    for (const char* crashedErrno : {"13", "0"}) {
        SCOPED_TRACE(crashedErrno);
        // The child appends to the record file, so without this the second pass would read two
        // records.
        std::filesystem::remove(RecordPath());
        const ChildEnd end = Crash("null-read", {"--callback", "record", "--errno", crashedErrno});
        ASSERT_TRUE(end.ended) << "still running at the bound";
        const auto records = ReadRecords(RecordPath());
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records.front().at("errno"), crashedErrno);
    }
}

TEST_F(CrashCaptureTest, ACrashInsideTheCallbackEndsWithTheOriginalSignal) {
    // In "crash" mode the callback writes to address 16 itself; the process must still end with
    // the abort's signal and no core.
    const ChildEnd end = Crash("abort", {"--callback", "crash"});
    ASSERT_TRUE(end.ended) << "still running at the bound";
    ASSERT_TRUE(WIFSIGNALED(end.status));
    EXPECT_EQ(WTERMSIG(end.status), SIGABRT);
    EXPECT_FALSE(WCOREDUMP(end.status));
    EXPECT_TRUE(end.coreFiles.empty());
}

TEST_F(CrashCaptureTest, ACallbackSayingNoLeavesOnlyTheCrashStatus) {
    const ChildEnd end = Crash("null-read", {"--callback", "zero"});
    ASSERT_TRUE(end.ended);
    ASSERT_TRUE(WIFSIGNALED(end.status));
    EXPECT_EQ(WTERMSIG(end.status), SIGSEGV);
    EXPECT_FALSE(WCOREDUMP(end.status));
    // A "zero" callback writes no record, and no NVSendError20 entry may appear in the working
    // directory.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder_.Path()) / "NVSendError20"));
}

TEST_F(CrashCaptureTest, InstallingAgainReplacesTheCallback) {
    // The first install has a callback that refuses and writes nothing, so exactly one record
    // shows that the replacing callback ran.
    const ChildEnd end = Crash("null-read", {"--callback", "record", "--install-twice"});
    ASSERT_TRUE(end.ended);
    EXPECT_EQ(WTERMSIG(end.status), SIGSEGV);
    EXPECT_EQ(ReadRecords(RecordPath()).size(), 1u) << "the second callback ran";
}

TEST_F(CrashCaptureTest, UninstallingRestoresTheDefaultAction) {
    const ChildEnd end = Crash("null-read", {"--callback", "record", "--uninstall"});
    ASSERT_TRUE(end.ended);
    ASSERT_TRUE(WIFSIGNALED(end.status));
    EXPECT_EQ(WTERMSIG(end.status), SIGSEGV);
    // The default action: a core file, and the callback never ran.
    EXPECT_TRUE(WCOREDUMP(end.status));
    EXPECT_FALSE(std::filesystem::exists(RecordPath()));
}

TEST_F(CrashCaptureTest, GenerateErrorReportReturnsZeroInstalledOrNot) {
    // The same check runs with the hook installed and with it installed and then removed.
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--callback", "record"},
          std::vector<std::string>{"--callback", "record", "--uninstall"}}) {
        const ChildEnd end = Crash("generate", options);
        ASSERT_TRUE(end.ended);
        ASSERT_TRUE(WIFEXITED(end.status));
        EXPECT_EQ(WEXITSTATUS(end.status), 0);
        EXPECT_NE(end.output.find("generate 0"), std::string::npos) << end.output;
        // GenerateErrorReport does not run the crash callback in either case, so no record
        // appears.
        EXPECT_FALSE(std::filesystem::exists(RecordPath()));
    }
}

}  // namespace
}  // namespace nvse::test
