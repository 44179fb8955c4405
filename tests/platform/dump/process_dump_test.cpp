// Dumps of another process written from outside, as the crash reporter writes them, and the
// module list of another process read from outside.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "minidump_reader.h"
#include "platform/dump/minidump_writer.h"
#include "platform/modules/module_list.h"
#include "platform/modules/process_modules.h"
#include "test_support.h"

namespace nvse::test {
namespace {

using platform::DumpResult;
using platform::LoadedModule;
using platform::WriteMinidumpOfProcess;

// This byte pattern must appear in the faulting thread's stack bytes in the dump. find() with a
// char pointer searches up to the literal's terminator.
constexpr char kStackMarker[] = "\x88\x77\x66\x55\x44\x33\x22\x11";

// Linear search. The pointer points into the reader's thread list and lives as long as the reader
// does.
const DumpThread* ThreadWithId(const MinidumpReader& reader, std::uint32_t tid) {
    for (const DumpThread& thread : reader.Threads()) {
        if (thread.tid == tid) {
            return &thread;
        }
    }
    return nullptr;
}

// Matches the module-callback signature. parameter must be the std::vector<std::string>* given as
// callbackParameter, and each call appends one module path in call order.
void CollectPath(void* parameter, const LoadedModule& module) {
    static_cast<std::vector<std::string>*>(parameter)->push_back(module.path);
}

TEST(ProcessDump, CrashedProcessWaitingInItsHandler) {
    WaitingCrash crash;
    ASSERT_TRUE(crash.IsWaiting()) << crash.Output().output;
    TempFolder folder;
    const std::string path = folder.Path("outside.dmp");
    // The options from WaitingCrash describe the waiting child: its pid, its crashing thread and
    // the context address that the later test clears.
    platform::ProcessDumpOptions options = crash.DumpOptions();
    std::vector<std::string> callbackPaths;
    options.moduleCallback = &CollectPath;
    options.callbackParameter = &callbackPaths;
    const DumpResult result = WriteMinidumpOfProcess(path, options);
    // On failure, missing holds the reason, so it is printed with the assertion.
    ASSERT_TRUE(result.written) << result.missing;
    EXPECT_TRUE(result.missing.empty()) << result.missing;
    MinidumpReader reader;
    ASSERT_TRUE(reader.Load(path)) << reader.Error();

    // The exception names the faulting thread and the signal; that thread is shown where it
    // faulted (the ucontext), not in the handler where it waits.
    ASSERT_TRUE(reader.Exception().has_value());
    const DumpExceptionRecord& exception = *reader.Exception();
    // The exception code holds the signal number and flags holds its si_code. The target faulted
    // on address zero.
    EXPECT_EQ(exception.tid, static_cast<std::uint32_t>(options.crashingThread));
    EXPECT_EQ(exception.code, static_cast<std::uint32_t>(SIGSEGV));
    EXPECT_EQ(exception.flags, static_cast<std::uint32_t>(SEGV_MAPERR));
    EXPECT_EQ(exception.address, 0u);
    ASSERT_EQ(reader.Threads().size(), 4u);  // main (the faulting one) and three workers
    const DumpThread* faulting = ThreadWithId(reader, exception.tid);
    ASSERT_NE(faulting, nullptr);
    // The thread's saved rip equals the exception's rip only if registers came from the ucontext,
    // not the handler.
    EXPECT_EQ(faulting->rip, exception.rip);
    // The thread's stack is located by file offset and size in the raw dump bytes.
    const std::string stack =
        reader.Bytes().substr(faulting->stack.fileOffset, faulting->stack.size);
    EXPECT_NE(stack.find(kStackMarker), std::string::npos);
    // Memory 16 bytes either side of the fault address must be in the dump.
    EXPECT_TRUE(reader.ReadMemory(exception.rip - 16, 32).has_value());

    // The executable comes first, with its build ID; the callback saw the dump's modules.
    ASSERT_FALSE(reader.Modules().empty());
    const DumpModule& program = reader.Modules().front();
    EXPECT_EQ(program.name, std::filesystem::canonical(DumpTargetPath()).string());
    // The expected CodeView record is the four-byte signature followed by the raw build-ID bytes
    // of the target file.
    std::vector<std::uint8_t> expected = {'L', 'E', 'p', 'B'};
    const std::vector<std::uint8_t> buildId = BuildIdOfFile(DumpTargetPath());
    ASSERT_FALSE(buildId.empty());
    expected.insert(expected.end(), buildId.begin(), buildId.end());
    EXPECT_EQ(program.codeView, expected);
    EXPECT_NE(program.timeStamp, 0u);
    // The callback ran once per dumped module and in the same order.
    ASSERT_EQ(callbackPaths.size(), reader.Modules().size());
    for (std::size_t i = 0; i < callbackPaths.size(); ++i) {
        EXPECT_EQ(callbackPaths[i], reader.Modules()[i].name);
    }
    // The Linux streams are the target's, not this process's.
    EXPECT_NE(reader.StreamBytes(0x47670006).find("crash-wait"), std::string::npos);
    EXPECT_NE(reader.StreamBytes(0x47670004).find("Pid:\t" + std::to_string(crash.Pid())),
              std::string::npos);

    // The process goes on (waiting in its handler) once the dump is written.
    EXPECT_EQ(kill(crash.Pid(), 0), 0);
}

TEST(ProcessDump, WithoutAContextTheFaultingThreadsRegistersComeFromPtrace) {
    WaitingCrash crash;
    ASSERT_TRUE(crash.IsWaiting()) << crash.Output().output;
    TempFolder folder;
    platform::ProcessDumpOptions options = crash.DumpOptions();
    // A zero context address means no ucontext to read. The faulting thread's registers then come
    // from ptrace and show where it waits in the handler, and the exception's rip follows them.
    options.contextAddress = 0;
    const DumpResult result = WriteMinidumpOfProcess(folder.Path("noctx.dmp"), options);
    ASSERT_TRUE(result.written) << result.missing;
    MinidumpReader reader;
    ASSERT_TRUE(reader.Load(folder.Path("noctx.dmp"))) << reader.Error();
    ASSERT_TRUE(reader.Exception().has_value());
    const DumpThread* faulting = ThreadWithId(reader, reader.Exception()->tid);
    ASSERT_NE(faulting, nullptr);
    EXPECT_EQ(faulting->rip, reader.Exception()->rip);  // inside the handler's wait
}

// A process that this process already traces cannot be seized again.
class TracedChild {
  public:
    // The child makes this process its tracer and then stops itself. waitpid returns once that
    // stop is seen, so after construction the child is stopped and already traced here.
    TracedChild() {
        pid_ = fork();
        if (pid_ == 0) {
            ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
            raise(SIGSTOP);
            // Not reached in practice: the destructor kills the child while it is stopped. _exit
            // avoids running the parent's atexit handlers in the fork.
            _exit(0);
        }
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    // SIGKILL ends a stopped, traced child too. The waitpid reaps it so no zombie is left.
    ~TracedChild() {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    // The pid has a single owner, so the kill and reap happen once.
    TracedChild(const TracedChild&) = delete;
    TracedChild& operator=(const TracedChild&) = delete;
    pid_t Pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
};

pid_t UnusedPid() {
    // Far above the usual pid range; checked to be free.
    pid_t pid = 4000000;
    // kill(pid, 0) returns 0 for a live pid and fails with EPERM for one we may not signal. Only
    // ESRCH proves the pid is free, so the loop walks downward until it sees that.
    while (kill(pid, 0) == 0 || errno != ESRCH) {
        --pid;
    }
    return pid;
}

TEST(ProcessDump, AProcessThatCannotBeTracedGivesACleanResult) {
    TracedChild traced;
    struct Case {
        const char* name;
        pid_t pid;
        const char* why;
        bool fileCreated;
    };
    // fileCreated is not read by the loop. Every case must leave no file at path. ESRCH and EPERM
    // come from the failed attach. This process and pid 0 are refused before any attach.
    const Case cases[] = {
        {"no such process", UnusedPid(), "ESRCH", true},
        {"traced by another", traced.Pid(), "EPERM", true},
        {"this process", getpid(), "not another process", false},
        {"no pid", 0, "not another process", false},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        const std::string path = folder.Path("refused.dmp");
        platform::ProcessDumpOptions options;
        options.pid = c.pid;
        // For a single-threaded target the main thread's id is the pid.
        options.crashingThread = c.pid;
        // This bounds how long the writer may wait on the target.
        options.timeoutMilliseconds = 5000;
        const DumpResult result = WriteMinidumpOfProcess(path, options);
        EXPECT_FALSE(result.written) << c.name;
        EXPECT_NE(result.missing.find(c.why), std::string::npos)
            << c.name << ": " << result.missing;
        EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
    }
}

TEST(ProcessModules, ThisProcessReadFromOutsideMatchesTheLoadersList) {
    const std::vector<LoadedModule> inside = platform::EnumerateModules();
    // The list read from outside must match the loader's own list in count, order and every field,
    // including each writable segment.
    const std::vector<LoadedModule> outside = platform::EnumerateModulesOfProcess(getpid());
    ASSERT_EQ(outside.size(), inside.size());
    for (std::size_t i = 0; i < inside.size(); ++i) {
        const LoadedModule& expected = inside[i];
        const LoadedModule& found = outside[i];
        EXPECT_EQ(found.path, expected.path);
        EXPECT_EQ(found.base, expected.base) << expected.path;
        EXPECT_EQ(found.size, expected.size) << expected.path;
        EXPECT_EQ(found.buildId, expected.buildId) << expected.path;
        EXPECT_EQ(found.fileTime, expected.fileTime) << expected.path;
        EXPECT_EQ(found.version, expected.version) << expected.path;
        ASSERT_EQ(found.writableSegments.size(), expected.writableSegments.size()) << expected.path;
        for (std::size_t j = 0; j < expected.writableSegments.size(); ++j) {
            EXPECT_EQ(found.writableSegments[j].start, expected.writableSegments[j].start);
            EXPECT_EQ(found.writableSegments[j].end, expected.writableSegments[j].end);
        }
    }
}

TEST(ProcessModules, ModuleOfAnAddressInACrashedProcess) {
    WaitingCrash crash;
    ASSERT_TRUE(crash.IsWaiting()) << crash.Output().output;
    const pid_t pid = crash.Pid();
    const std::string program = std::filesystem::canonical(DumpTargetPath()).string();
    // Its .data marker lies in the program; its heap in no module.
    EXPECT_EQ(platform::ModulePathOfProcessAddress(pid, crash.Output().Address("data_marker")),
              program);
    EXPECT_EQ(platform::ModulePathOfProcessAddress(pid, crash.Output().Address("large_block")), "");
    EXPECT_EQ(platform::ModulePathOfProcessAddress(pid, 0), "");
    const std::vector<LoadedModule> modules = platform::EnumerateModulesOfProcess(pid);
    ASSERT_FALSE(modules.empty());
    EXPECT_EQ(modules.front().path, program);
    EXPECT_EQ(modules.front().buildId, BuildIdOfFile(DumpTargetPath()));
    // The library's path ends in ".so.1", yet its expected version is 1.2.3, which is not what
    // SonameVersion gives for that name alone. It must also have no build ID.
    const bool hasLibrary = std::any_of(modules.begin(), modules.end(), [](const LoadedModule& m) {
        return m.path.ends_with("/libnvse_nobuildid.so.1") && m.buildId.empty() &&
               m.version == std::array<std::uint16_t, 4>{1, 2, 3, 0};
    });
    EXPECT_TRUE(hasLibrary);
    // The vDSO record carries the bare name, not a file path.
    EXPECT_TRUE(std::any_of(modules.begin(), modules.end(),
                            [](const LoadedModule& m) { return m.path == "linux-vdso.so.1"; }));
    EXPECT_EQ(platform::ModulePathOfProcessAddress(UnusedPid(), 0x1000), "");
}

}  // namespace
}  // namespace nvse::test
