#include "platform/dump/minidump_writer.h"

#include <asm/prctl.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <span>

#include "common/unique_fd.h"
#include "platform/dump/dump_arena.h"
#include "platform/dump/dump_file.h"
#include "platform/dump/minidump_builder.h"
#include "platform/dump/process_memory.h"
#include "platform/dump/process_snapshot.h"
#include "platform/dump/system_facts.h"
#include "platform/dump/thread_capture.h"

namespace nvse::platform {
namespace {

constexpr int kGoSignalWaitMilliseconds = 10000;
constexpr char kDumpWritten = '1';
constexpr char kDumpFailed = '0';

// A pipe whose ends close themselves.
class Pipe {
  public:
    Pipe() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) == 0) {
            readEnd_.Reset(fds[0]);
            writeEnd_.Reset(fds[1]);
        }
    }

    bool IsOpen() const { return readEnd_.IsValid(); }
    int ReadEnd() const { return readEnd_.Get(); }
    int WriteEnd() const { return writeEnd_.Get(); }
    void CloseReadEnd() { readEnd_.Reset(); }
    void CloseWriteEnd() { writeEnd_.Reset(); }

  private:
    common::UniqueFd readEnd_;
    common::UniqueFd writeEnd_;
};

// Everything the helper process needs; it reads this from its copy of the writer's memory.
struct HelperInput {
    int fd = -1;
    pid_t pid = 0;
    pid_t tid = 0;
    const DumpOptions* options = nullptr;
    const DumpException* exception = nullptr;
    const std::vector<LoadedModule>* modules = nullptr;
    const ucontext_t* callingContext = nullptr;
    std::uint64_t callingThreadPointer = 0;
    const DumpSystemFacts* facts = nullptr;
    DumpArena* arena = nullptr;
    int goSignal = -1;
    int resultPipe = -1;
};

std::uint64_t CallingThreadPointer() {
    unsigned long value = 0;
    syscall(SYS_arch_prctl, ARCH_GET_FS, &value);
    return value;
}

// A copy of this process that shares nothing with it afterwards; like fork(), but without
// running fork handlers or touching the allocator's locks.
pid_t CloneHelperProcess() {
    return static_cast<pid_t>(syscall(SYS_clone, CLONE_UNTRACED, nullptr, nullptr, nullptr, 0));
}

void WriteAllToPipe(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

bool WaitForGoSignal(int fd) {
    struct pollfd wait = {fd, POLLIN, 0};
    int ready;
    do {
        ready = poll(&wait, 1, kGoSignalWaitMilliseconds);
    } while (ready < 0 && errno == EINTR);
    char go = 0;
    return ready == 1 && read(fd, &go, 1) == 1;
}

void ResetFatalSignals() {
    struct sigaction plain;
    std::memset(&plain, 0, sizeof plain);
    plain.sa_handler = SIG_DFL;
    for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS}) {
        sigaction(signal, &plain, nullptr);
    }
    plain.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &plain, nullptr);
}

// The calling thread as the writing process saw it: registers from getcontext.
bool CallingThreadFromContext(const HelperInput& input, const MemoryReader& reader,
                              CapturedThread* thread) {
    thread->tid = input.tid;
    thread->threadPointer = input.callingThreadPointer;
    return ContextFromUcontext(reader, reinterpret_cast<std::uint64_t>(input.callingContext),
                               &thread->context);
}

// Reads the process through reader and the /proc files of procDir, with the given threads,
// and writes the dump.
bool BuildFromThreads(const HelperInput& input, const MemoryReader& reader, const char* procDir,
                      std::span<const CapturedThread> threads, MissingList* missing) {
    const std::uint32_t type = input.options->type;
    SnapshotSource source;
    source.pid = input.pid;
    source.procDir = procDir;
    source.memory = &reader;
    source.threads = threads;
    source.modules = input.modules;
    source.facts = input.facts;
    source.exception = input.exception;
    source.exceptionThread = input.tid;
    if (input.exception != nullptr) {
        source.exceptionContextAddress = reinterpret_cast<std::uint64_t>(input.exception->context);
    }
    source.wantDontDumpMarks =
        (type & (kDumpWithFullMemory | kDumpWithPrivateReadWriteMemory)) != 0;
    ProcessSnapshot snapshot(input.arena);
    ReadProcessSnapshot(source, input.arena, &snapshot, missing);
    BuildOptions options;
    options.type = type;
    options.includeEnvironment = input.options->includeEnvironment;
    return BuildMinidump(input.fd, snapshot, options, input.arena, missing);
}

// Writes the dump with only the calling thread, reading memory through reader (this very
// process, or the helper's copy of it) and the /proc files of procDir.
bool BuildWithCallingThreadOnly(const HelperInput& input, const MemoryReader& reader,
                                const char* procDir, MissingList* missing) {
    CapturedThread calling;
    if (!CallingThreadFromContext(input, reader, &calling)) {
        missing->Add("the calling thread's registers");
    }
    return BuildFromThreads(input, reader, procDir, {&calling, 1}, missing);
}

bool BuildWithAllThreads(const HelperInput& input, const ThreadStopper& stopper,
                         MissingList* missing) {
    char procDir[48];
    FormatWithNumber(procDir, sizeof procDir, "/proc/", static_cast<std::uint64_t>(input.pid), "");
    const MemoryReader reader(input.pid);
    return BuildFromThreads(input, reader, procDir, stopper.Threads(), missing);
}

[[noreturn]] void RunHelper(const HelperInput& input) {
    ResetFatalSignals();
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    input.arena->SetInHelperProcess(true);
    if (!WaitForGoSignal(input.goSignal)) {
        _exit(1);
    }
    MissingList missing;
    bool written = false;
    bool traced = false;
    if (input.options->forbidPtrace) {
        missing.Add("threads other than the calling one (tracing not allowed by the caller)");
    } else {
        // The threads stay stopped while the dump is written and go on when stopper ends.
        ThreadStopper stopper(input.pid, input.arena);
        int error = 0;
        traced = stopper.StopAll(&error);
        if (traced) {
            written = BuildWithAllThreads(input, stopper, &missing);
        } else {
            missing.Add("threads other than the calling one (ptrace refused)", error);
        }
    }
    if (!traced) {
        // This process is a copy of the target taken at the clone: its memory and its
        // /proc/self files stand for the target's.
        const MemoryReader self(getpid());
        written = BuildWithCallingThreadOnly(input, self, "/proc/self", &missing);
    }
    const char status = written ? kDumpWritten : kDumpFailed;
    WriteAllToPipe(input.resultPipe, &status, 1);
    WriteAllToPipe(input.resultPipe, missing.Text(), missing.Size());
    _exit(0);
}

// Reads the helper's answer until it closes the pipe or the time is up (then the helper is
// killed, which also releases every thread it had stopped).
std::string WaitForHelper(int resultPipe, pid_t helper, int timeoutMilliseconds, bool* timedOut) {
    std::string answer;
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    *timedOut = false;
    for (;;) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long elapsed =
            (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (elapsed >= timeoutMilliseconds) {
            *timedOut = true;
            kill(helper, SIGKILL);
            break;
        }
        struct pollfd wait = {resultPipe, POLLIN, 0};
        const int ready = poll(&wait, 1, static_cast<int>(timeoutMilliseconds - elapsed));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            continue;
        }
        char buffer[512];
        const ssize_t got = read(resultPipe, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    int status = 0;
    while (waitpid(helper, &status, __WALL) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kArenaExhaustedStatus) {
        answer += "\nthe rest of the dump (the helper process ran out of memory)\n";
    }
    return answer;
}

DumpResult ResultFromAnswer(const std::string& answer, bool timedOut) {
    DumpResult result;
    result.written = !timedOut && !answer.empty() && answer[0] == kDumpWritten;
    result.missing = answer.empty() ? std::string() : answer.substr(1);
    if (timedOut) {
        result.missing += "the dump (the helper process did not finish in time)\n";
    } else if (answer.empty()) {
        result.missing += "the dump (the helper process ended without an answer)\n";
    }
    while (!result.missing.empty() && result.missing.front() == '\n') {
        result.missing.erase(0, 1);
    }
    return result;
}

// No helper process could be started: the dump is written by this process itself, with the
// calling thread only.
DumpResult WriteInProcess(const HelperInput& input, int cloneError) {
    DumpResult result;
    MissingList missing;
    missing.Add("threads other than the calling one (no helper process)", cloneError);
    try {
        const MemoryReader self(getpid());
        result.written = BuildWithCallingThreadOnly(input, self, "/proc/self", &missing);
    } catch (const std::bad_alloc&) {
        missing.Add("the rest of the dump (out of memory)");
    }
    result.missing = missing.Text();
    return result;
}

}  // namespace

DumpResult WriteMinidump(const std::string& path, const DumpOptions& options) {
    DumpResult result;
    const common::UniqueFd file(CreateDumpFile(path.c_str()));
    if (file.Get() < 0) {
        result.missing = std::string("the dump file (") + strerrorname_np(errno) + ")\n";
        return result;
    }
    const std::vector<LoadedModule> modules = EnumerateModules();
    if (options.moduleCallback != nullptr) {
        for (const LoadedModule& module : modules) {
            options.moduleCallback(options.callbackParameter, module);
        }
    }
    DumpSystemFacts facts;
    GatherDumpSystemFacts(&facts);
    std::optional<DumpArena> arena;
    ReserveDumpArena(&arena);
    Pipe goSignal;
    Pipe answer;
    if (!arena->IsValid() || !goSignal.IsOpen() || !answer.IsOpen()) {
        result.missing = "the dump (no memory or pipes for the helper process)\n";
        return result;
    }
    // The calling thread's registers, for a dump that cannot stop threads. Taken here, in the
    // frame that lives until the dump is written.
    ucontext_t callingContext;
    getcontext(&callingContext);

    HelperInput input;
    input.fd = file.Get();
    input.pid = getpid();
    input.tid = static_cast<pid_t>(syscall(SYS_gettid));
    input.options = &options;
    input.exception = options.exception;
    input.modules = &modules;
    input.callingContext = &callingContext;
    input.callingThreadPointer = CallingThreadPointer();
    input.facts = &facts;
    input.arena = &*arena;
    input.goSignal = goSignal.ReadEnd();
    input.resultPipe = answer.WriteEnd();

    const pid_t helper = CloneHelperProcess();
    if (helper == 0) {
        RunHelper(input);
    }
    if (helper < 0) {
        return WriteInProcess(input, errno);
    }
    goSignal.CloseReadEnd();
    answer.CloseWriteEnd();
    // Under Yama's restricted ptrace only a named process may trace this one.
    prctl(PR_SET_PTRACER, static_cast<unsigned long>(helper), 0, 0, 0);
    const char go = 1;
    WriteAllToPipe(goSignal.WriteEnd(), &go, 1);
    bool timedOut = false;
    const std::string text =
        WaitForHelper(answer.ReadEnd(), helper, options.timeoutMilliseconds, &timedOut);
    prctl(PR_SET_PTRACER, 0, 0, 0, 0);
    return ResultFromAnswer(text, timedOut);
}

}  // namespace nvse::platform
