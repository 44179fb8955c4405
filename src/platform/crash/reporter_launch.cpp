/*
 * Finds the reporter program, prepares its arguments, socket pair and stack at install time, and
 * at crash time starts it with a raw clone that shares memory until execve. Run then lets the
 * reporter trace this process, tells it so over the channel, and loops: it reaps the reporter,
 * enforces the bound unless a dialog is open, and serves the reporter's request bytes through
 * ReadChannel. WaitState carries the deadline and channel state between loop turns. Prepare must
 * succeed before Run, because Run uses only what Prepare allocated.
 */
#include "platform/crash/reporter_launch.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>

#include "platform/crash/fatal_signals.h"
#include "platform/modules/module_path.h"

extern char** environ;

namespace nvse::platform {
namespace {

constexpr char kProgramName[] = "nvsenderror-reporter";
constexpr int kPollMilliseconds = 20;
constexpr std::size_t kChildStackSize = 64 * 1024;

bool IsExecutable(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

void Say(int descriptor, char what) {
    while (::send(descriptor, &what, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
}

// Reaps the reporter when it has ended; true then (also when the host lets children go
// unreaped, so that it cannot be waited for).
bool Reaped(pid_t pid, int* status) {
    const pid_t result = ::waitpid(pid, status, WNOHANG);
    // waitpid returns 0 while the reporter still runs; ECHILD means it can never be waited for.
    return result == pid || (result < 0 && errno == ECHILD);
}

// The reporter leads its own process group (see StartReporter), so the negative pid also kills
// everything it started. The blocking wait then collects its status.
void KillGroup(pid_t pid, int* status) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, status, 0) < 0 && errno == EINTR) {
    }
}

// The state of one wait: the bound, whether a dialog holds it open, the channel's state.
struct WaitState {
    int descriptor;
    std::int64_t deadline;
    int bound;
    bool interactive = false;
    bool channelOpen = true;
};

void ReadChannel(WaitState& state, ReporterLaunch::RequestHandler handler) {
    char bytes[2];
    // This reads one byte without waiting. 0 means the reporter closed its end, and a negative
    // count (nothing there, or interrupted) is ignored.
    const ssize_t count = ::recv(state.descriptor, bytes, 1, MSG_DONTWAIT);
    if (count == 0) {
        state.channelOpen = false;
        return;
    }
    if (count < 0) {
        return;
    }
    switch (bytes[0]) {
        case kSayInteractive:
            state.interactive = true;
            break;
        case kSayNonInteractive:
            state.interactive = false;
            // The bound restarts when a dialog closes. For example, with a bound of 5000 ms and
            // the dialog closing at clock 12000, the new deadline is 17000.
            state.deadline = CrashClockMilliseconds() + state.bound;
            break;
        case kSayRequest: {
            pollfd wait{state.descriptor, POLLIN, 0};
            // The argument byte may lag behind the request byte, so this waits up to a second for
            // it. Without it, the request is dropped and no kSayDone is sent.
            if (::poll(&wait, 1, 1000) <= 0 || ::recv(state.descriptor, bytes + 1, 1, 0) != 1) {
                return;
            }
            if (handler != nullptr) {
                // The argument is passed as 0 to 255, not as a signed char.
                handler(static_cast<unsigned char>(bytes[1]));
            }
            Say(state.descriptor, kSayDone);
            break;
        }
        default:
            break;
    }
}

struct StartArguments {
    const char* path;
    char* const* argv;
    char* const* environment;
    int channel;
};

// The started process before its execve: system calls only (no library function that a
// sanitizer or the host could have wrapped), on its own stack.
__attribute__((no_sanitize("address"))) int StartReporter(void* parameter) {
    // The socket pair was made close-on-exec, so the flag is cleared on the reporter's end to keep
    // it across execve. The new process group is what KillGroup targets, and 127 is the exit
    // status if execve fails.
    const auto* start = static_cast<const StartArguments*>(parameter);
    ::syscall(SYS_fcntl, start->channel, F_SETFD, 0);
    ::syscall(SYS_setpgid, 0, 0);
    ::syscall(SYS_execve, start->path, start->argv, start->environment);
    ::syscall(SYS_exit, 127);
    return 127;
}

// printf's formatting is much more code than this needs to run for the first time.
std::string NumberText(std::uintmax_t value, int base) {
    char digits[24];
    // Digits come without a prefix and, in base 16, in lower case. 24 bytes hold the 20 decimal
    // digits of the largest 64-bit value.
    const auto end = std::to_chars(digits, digits + sizeof digits, value, base).ptr;
    return std::string(digits, end);
}

}  // namespace

std::string FindReporterProgram() {
    const char* configured = std::getenv("NVSE_REPORTER_PROGRAM");
    // When the variable names a program, it is used alone: if it is not executable, the result is
    // empty, with no search of the folders.
    if (configured != nullptr && *configured != '\0') {
        return IsExecutable(configured) ? configured : std::string();
    }
    const std::string folder = RunningModuleFolder();
    if (folder.empty()) {
        return {};
    }
    // The folder and the names are joined without adding a separator. The first executable
    // candidate, in this order, wins.
    const std::string candidates[] = {
        folder + "../libexec/" + kProgramName,
        folder + "../../libexec/" + kProgramName,
        folder + kProgramName,
        folder + "reporter/" + kProgramName,
    };
    for (const auto& candidate : candidates) {
        if (IsExecutable(candidate)) {
            return candidate;
        }
    }
    return {};
}

ReporterLaunch::~ReporterLaunch() {
    if (ownEnd_ >= 0) {
        ::close(ownEnd_);
    }
    if (reporterEnd_ >= 0) {
        ::close(reporterEnd_);
    }
}

bool ReporterLaunch::Prepare(const std::string& program, std::uintptr_t handoverAddress) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        return false;
    }
    ownEnd_ = ends[0];
    reporterEnd_ = ends[1];
    program_ = program;
    // The channel descriptor is passed as its decimal number, because the reporter inherits the
    // same number.
    arguments_ = {program, "--handover-address", "0x" + NumberText(handoverAddress, 16),
                  "--channel", NumberText(static_cast<unsigned>(reporterEnd_), 10)};
    argv_.clear();
    for (std::string& argument : arguments_) {
        // argv_ points into the strings of arguments_, so arguments_ must not change while argv_
        // is in use.
        argv_.push_back(argument.data());
    }
    argv_.push_back(nullptr);
    // The stack is allocated here because Run may not use the heap.
    childStack_ = std::make_unique_for_overwrite<char[]>(kChildStackSize);
    return true;
}

ReporterOutcome ReporterLaunch::Run(int boundMilliseconds, RequestHandler handler) {
    ReporterOutcome outcome;
    if (program_.empty() || reporterEnd_ < 0) {
        return outcome;
    }
    StartArguments start{program_.c_str(), argv_.data(), environ, reporterEnd_};
    // The new process shares this one's memory until its execve (which this thread waits for)
    // and runs on a stack of its own, so nothing of the crashed thread's stack is touched.
    char* stackTop = childStack_.get() + kChildStackSize;
    // The stack top is rounded down to 16 bytes. For example, a top ending in 0x...38 moves down 8
    // to 0x...30.
    stackTop -= reinterpret_cast<std::uintptr_t>(stackTop) % 16;
    // CLONE_VFORK holds this thread until the reporter calls execve or exits, so start, which
    // lives on this stack, stays valid for StartReporter.
    const pid_t pid = ::clone(&StartReporter, stackTop, CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
    if (pid < 0) {
        return outcome;
    }
    outcome.started = true;
    ::close(reporterEnd_);
    // Closing this copy of the reporter's end lets recv see end of stream once the reporter exits.
    reporterEnd_ = -1;
    ::prctl(PR_SET_PTRACER, pid, 0, 0, 0);
    Say(ownEnd_, kSayTraceAllowed);
    WaitState state{ownEnd_, CrashClockMilliseconds() + boundMilliseconds, boundMilliseconds};
    for (;;) {
        ReportCrashProgress();
        if (Reaped(pid, &outcome.exitStatus)) {
            outcome.ended = true;
            return outcome;
        }
        // While a dialog is open, the deadline is not checked at all.
        if (!state.interactive && CrashClockMilliseconds() > state.deadline) {
            KillGroup(pid, &outcome.exitStatus);
            outcome.killed = true;
            return outcome;
        }
        pollfd wait{ownEnd_, POLLIN, 0};
        // After end of stream the socket polls as readable forever, so the loop only sleeps 20 ms
        // per turn instead of spinning on recv.
        if (!state.channelOpen) {
            ::poll(nullptr, 0, kPollMilliseconds);
        } else if (::poll(&wait, 1, kPollMilliseconds) > 0) {
            ReadChannel(state, handler);
        }
    }
}

}  // namespace nvse::platform
