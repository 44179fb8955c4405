#include "analysis_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "common/unique_fd.h"
#include "triage/dump_triage.h"

namespace nvse::collector {
namespace {

using common::UniqueFd;
using Clock = std::chrono::steady_clock;

constexpr int kLowestPriority = 19;
constexpr int kTickMs = 100;
constexpr int kCannotRun = 127;

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's shadow memory alone takes terabytes of address space.
constexpr bool kBoundAddressSpace = false;
#else
constexpr bool kBoundAddressSpace = true;
#endif

void SetLimit(int resource, rlim_t value) {
    const rlimit limit{value, value};
    setrlimit(resource, &limit);
}

// In the new process, before the program is run: only system calls, since another thread of the
// server may have held a lock at the fork.
[[noreturn]] void RunChild(const char* program, char* const* argv, int output,
                           const AnalysisLimits& limits, pid_t parent) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) {
        _exit(kCannotRun);  // the server is already gone
    }
    setpriority(PRIO_PROCESS, 0, kLowestPriority);
    // With automatic scheduling groups each session is a group that gets its share of the
    // processors whatever its members' nice values: the analysis leaves the server's session,
    // and its own group takes the lowest priority too (where the kernel has such groups).
    setsid();
    const int group = open("/proc/self/autogroup", O_WRONLY | O_CLOEXEC);
    if (group >= 0) {
        const ssize_t written = write(group, "19", 2);
        static_cast<void>(written);
        close(group);
    }
    SetLimit(RLIMIT_CPU, static_cast<rlim_t>(limits.seconds));
    SetLimit(RLIMIT_CORE, 0);
    if (kBoundAddressSpace) {
        SetLimit(RLIMIT_AS, static_cast<rlim_t>(limits.memoryBytes));
    }
    const int input = open("/dev/null", O_RDONLY);
    if (input < 0 || dup2(input, STDIN_FILENO) < 0 || dup2(output, STDOUT_FILENO) < 0) {
        _exit(kCannotRun);
    }
    // The server's sockets, database and payload files stay with the server.
    close_range(3, ~0U, 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    execv(program, argv);
    _exit(kCannotRun);
}

std::string ExitProblem(int status) {
    if (WIFSIGNALED(status)) {
        return "the analysis process ended by " + triage::SignalName(WTERMSIG(status));
    }
    const int code = WEXITSTATUS(status);
    return code == kCannotRun ? std::string("the analysis program could not be run")
                              : "the analysis process exited with status " + std::to_string(code);
}

// The exit status; the process is killed when it has not ended by the deadline.
int WaitFor(pid_t pid, Clock::time_point deadline, bool& late) {
    int status = 0;
    for (;;) {
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid || (ended < 0 && errno != EINTR)) {
            return status;
        }
        if (Clock::now() >= deadline) {
            late = true;
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return status;
        }
        usleep(10 * 1000);
    }
}

}  // namespace

pid_t AnalysisProcess::Start(UniqueFd& output, std::string& problem) const {
    std::vector<std::string> copies = arguments_;
    std::vector<char*> argv;
    for (std::string& argument : copies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        problem = "cannot make a pipe for the analysis process";
        return -1;
    }
    output.Reset(fds[0]);
    const UniqueFd writeEnd(fds[1]);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        RunChild(program_.c_str(), argv.data(), writeEnd.Get(), limits_, parent);
    }
    if (pid < 0) {
        problem = "cannot start the analysis process";
    }
    return pid;
}

bool AnalysisProcess::Collect(int output, Clock::time_point deadline,
                              const std::function<bool()>& stopping,
                              AnalysisOutcome& outcome) const {
    char buffer[65536];
    for (;;) {
        pollfd entry{output, POLLIN, 0};
        if (poll(&entry, 1, kTickMs) > 0) {
            const ssize_t count = read(output, buffer, sizeof buffer);
            if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN)) {
                return true;
            }
            outcome.output.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
        }
        if (outcome.output.size() > limits_.outputBytes) {
            outcome.problem =
                "the result is larger than " + std::to_string(limits_.outputBytes) + " bytes";
            return false;
        }
        if (Clock::now() >= deadline) {
            outcome.problem = "no result within " + std::to_string(limits_.seconds) + " s";
            return false;
        }
        if (stopping()) {
            outcome.stopped = true;
            outcome.problem = "the collector stopped";
            return false;
        }
    }
}

AnalysisOutcome AnalysisProcess::Run(const std::function<bool()>& stopping) const {
    AnalysisOutcome outcome;
    UniqueFd output;
    const pid_t pid = Start(output, outcome.problem);
    if (pid < 0) {
        return outcome;
    }
    const auto deadline = Clock::now() + std::chrono::seconds(limits_.seconds);
    const bool ended = Collect(output.Get(), deadline, stopping, outcome);
    if (!ended) {
        kill(pid, SIGKILL);
    }
    bool late = false;
    const int status = WaitFor(pid, ended ? deadline : Clock::now(), late);
    if (late && ended) {
        outcome.problem = "no end within " + std::to_string(limits_.seconds) + " s";
    }
    if (!outcome.problem.empty()) {
        return outcome;
    }
    outcome.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!outcome.finished) {
        outcome.problem = ExitProblem(status);
    }
    return outcome;
}

}  // namespace nvse::collector
