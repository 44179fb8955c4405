#include "platform/crash/fatal_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "platform/crash/alternate_stack.h"

namespace nvse::platform {
namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};

std::atomic<int (*)(const CrashEvent&)> g_handle{nullptr};
std::atomic<int (*)(const CrashEvent&)> g_dispositionOf{nullptr};
// The thread handling the first crash (0 while none) and its signal.
std::atomic<int> g_handlingThread{0};
std::atomic<int> g_firstSignal{0};
std::atomic<std::int64_t> g_lastProgress{0};
std::atomic<int> g_progressLimit{90000};
constexpr int kWaitStepMilliseconds = 10;

// The record getdents64 returns.
struct LinuxDirectoryEntry {
    std::uint64_t inode;
    std::int64_t offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};

int CurrentThreadId() {
    return static_cast<int>(::syscall(SYS_gettid));
}

void SleepMilliseconds(int milliseconds) {
    timespec pause{0, static_cast<long>(milliseconds) * 1000000L};
    while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

int DefaultDisposition(const CrashEvent& event) {
    auto dispositionOf = g_dispositionOf.load();
    if (dispositionOf != nullptr) {
        return dispositionOf(event);
    }
    return event.record.code == kCodeBreakpoint ? 0 : 1;
}

// Another thread is handling a crash: wait until it ends the process, as long as it shows
// progress. The wait counts from this thread's arrival at the earliest, since the handling
// thread may not have reported any progress yet.
void WaitForHandlingThread() {
    const std::int64_t arrived = CrashClockMilliseconds();
    for (;;) {
        const std::int64_t last = std::max(g_lastProgress.load(), arrived);
        const std::int64_t idle = CrashClockMilliseconds() - last;
        if (idle > g_progressLimit.load()) {
            return;
        }
        SleepMilliseconds(kWaitStepMilliseconds);
    }
}

// While the first crash is handled, once a second: ends the process with the first signal when
// the handling thread has shown no progress for longer than the limit (a host callback that
// never returns, a send callback stuck on a lock the crashed thread holds).
void OnWatchdog(int) {
    if (CrashClockMilliseconds() - g_lastProgress.load() > g_progressLimit.load()) {
        EndCrashedProcess(g_firstSignal.load(), 1);
    }
    ::alarm(1);
}

void ArmWatchdog() {
    struct sigaction action {};
    action.sa_handler = &OnWatchdog;
    action.sa_flags = SA_RESTART | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);
    sigset_t alarmOnly;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    ::sigprocmask(SIG_UNBLOCK, &alarmOnly, nullptr);
    ::alarm(1);
}

void OnFatalSignal(int signalNumber, siginfo_t* info, void* context) {
    const int errnoOnEntry = errno;
    const int self = CurrentThreadId();
    if (g_handlingThread.load() == self) {
        EndCrashedProcess(g_firstSignal.load(), 1);
    }
    CrashEvent event;
    event.record = CrashRecordFrom(signalNumber, info, context);
    event.context = context;
    event.processId = static_cast<int>(::getpid());
    event.threadId = self;
    int expected = 0;
    if (!g_handlingThread.compare_exchange_strong(expected, self)) {
        const int disposition = DefaultDisposition(event);
        WaitForHandlingThread();
        EndCrashedProcess(signalNumber, disposition);
    }
    g_firstSignal.store(signalNumber);
    ReportCrashProgress();
    ArmWatchdog();
    auto handle = g_handle.load();
    const int disposition = handle != nullptr ? handle(event) : DefaultDisposition(event);
    errno = errnoOnEntry;
    EndCrashedProcess(signalNumber, disposition);
}

}  // namespace

std::int64_t CrashClockMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void RemoveFolderFromHandler(const char* path) {
    if (path == nullptr || *path == '\0') {
        return;
    }
    const int folder = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        return;
    }
    alignas(8) char entries[4096];
    for (;;) {
        const long count = ::syscall(SYS_getdents64, folder, entries, sizeof entries);
        if (count <= 0) {
            break;
        }
        for (long at = 0; at < count;) {
            const auto* entry = reinterpret_cast<const LinuxDirectoryEntry*>(entries + at);
            const char* name = entry->name;
            const bool dots =
                name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
            if (!dots) {
                ::unlinkat(folder, name, 0);
            }
            at += entry->length;
        }
    }
    ::close(folder);
    ::rmdir(path);
}

void ReportCrashProgress() {
    g_lastProgress.store(CrashClockMilliseconds());
}

void SetCrashProgressLimit(int milliseconds) {
    g_progressLimit.store(milliseconds);
}

bool InstallFatalSignalHandlers(const CrashHandlers& handlers) {
    g_handle.store(handlers.handle);
    g_dispositionOf.store(handlers.dispositionOf);
    EnsureAlternateStack();
    EnsureMainThreadAlternateStack();
    SetThreadStartHook(true);
    struct sigaction action {};
    action.sa_sigaction = &OnFatalSignal;
    // Not deferred: a fault inside the handler comes back to it, which ends the process with
    // the first signal instead of letting the kernel kill it with the second.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    bool all = true;
    for (const int signalNumber : kFatalSignals) {
        all = ::sigaction(signalNumber, &action, nullptr) == 0 && all;
    }
    return all;
}

void RestoreDefaultSignalHandlers() {
    SetThreadStartHook(false);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : kFatalSignals) {
        ::sigaction(signalNumber, &action, nullptr);
    }
}

void EndCrashedProcess(int signalNumber, int disposition) {
    if (disposition != 0) {
        ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    }
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signalNumber, &action, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signalNumber);
    ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    ::syscall(SYS_tgkill, ::getpid(), CurrentThreadId(), signalNumber);
    // Only reached when the signal could not end the process (a tracer swallowed it).
    ::syscall(SYS_exit_group, 128 + signalNumber);
    __builtin_unreachable();
}

}  // namespace nvse::platform
