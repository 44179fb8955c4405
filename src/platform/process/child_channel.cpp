/*
 * Runs a helper program whose standard input and output are both one end of a Unix socket pair,
 * and trades newline-ended lines with it under millisecond time-outs. Start spawns the program and
 * keeps the parent's end in channel_ and the process id in pid_. ReadLine pulls bytes into buffer_
 * through FillBuffer and cuts lines off with TakeBufferedLine. Write queues bytes in outgoing_ and
 * sends until they are gone or the deadline passes. ended_ is set on end of stream, a failed send,
 * an over-long line or Stop. Stop half-closes the socket, reaps the child in rising phases and
 * closes the channel; the destructor calls it.
 */
#include "platform/process/child_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "platform/modules/module_path.h"

extern char** environ;

namespace nvse::platform {
namespace {

using Clock = std::chrono::steady_clock;

// A negative time-out gives no deadline; 0 gives a deadline of now, so a wait built on it only
// checks once.
std::optional<Clock::time_point> DeadlineAfter(int timeoutMs) {
    if (timeoutMs < 0) {
        return std::nullopt;
    }
    return Clock::now() + std::chrono::milliseconds(timeoutMs);
}

// Milliseconds left until deadline for poll(); -1 when there is no deadline.
int MillisecondsLeft(const std::optional<Clock::time_point>& deadline) {
    if (!deadline) {
        return -1;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
    // A deadline already past gives 0, which makes poll return at once; a very long span is capped
    // at 2^30 ms so it fits in an int.
    return left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 1 << 30));
}

// Waits up to timeoutMs (-1: without limit) for fd to be ready for events.
bool WaitFor(int fd, short events, int timeoutMs) {
    struct pollfd pfd {
        fd, events, 0
    };
    int ready;
    do {
        // poll is retried after EINTR with the full timeoutMs again, so signals can stretch the
        // total wait.
        ready = ::poll(&pfd, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

std::string EnvironmentName(const std::string& entry) {
    // The name is the text before the first '='; an entry without '=' is its own name.
    return entry.substr(0, entry.find('='));
}

// The inherited environment with the launch's entries added; a later entry replaces an
// earlier one of the same name.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& overrides) {
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        entries.emplace_back(*entry);
    }
    for (const auto& override : overrides) {
        const std::string name = EnvironmentName(override);
        // Example: with PATH=/bin inherited and PATH=/opt in the launch, every PATH entry is
        // removed and PATH=/opt is appended; of two launch entries with one name, only the later
        // is left.
        std::erase_if(entries,
                      [&name](const std::string& entry) { return EnvironmentName(entry) == name; });
        entries.push_back(override);
    }
    return entries;
}

// The pointers point into the strings' own buffers, so texts must stay alive and unchanged while
// they are used; the list ends with the null that posix_spawn expects.
std::vector<char*> PointerList(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Starts the program with both standard input and output on childEnd, the handed descriptor
// (when there is one) as descriptor 3, defaults for every signal and no other inherited
// descriptor (stderr stays, for the program's diagnostics).
int SpawnProgram(const ChildLaunch& launch, int childEnd, pid_t& pid) {
    std::vector<std::string> argv{launch.program};
    argv.insert(argv.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<std::string> env = ChildEnvironment(launch.environment);
    std::vector<char*> argvPointers = PointerList(argv);
    std::vector<char*> envPointers = PointerList(env);
    const bool handsDescriptor = launch.handedDescriptor >= 0;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The dup2 copies do not carry close-on-exec, so descriptors 0 and 1 survive exec while
    // childEnd itself, made with SOCK_CLOEXEC, does not.
    posix_spawn_file_actions_adddup2(&actions, childEnd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, childEnd, STDOUT_FILENO);
    if (handsDescriptor) {
        posix_spawn_file_actions_adddup2(&actions, launch.handedDescriptor,
                                         kHandedDescriptorNumber);
    }
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // On glibc 2.34 or later every descriptor from 3 upward (from 4 when one is handed) is closed
    // in the child; on other builds only close-on-exec descriptors are dropped.
    posix_spawn_file_actions_addclosefrom_np(
        &actions, handsDescriptor ? kHandedDescriptorNumber + 1 : kHandedDescriptorNumber);
#endif
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    // An empty mask and default handling of every signal keep the child from inheriting the host's
    // blocked or ignored signals.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const int result = ::posix_spawn(&pid, launch.program.c_str(), &actions, &attributes,
                                     argvPointers.data(), envPointers.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return result;
}

}  // namespace

ChildChannel::~ChildChannel() {
    // The child gets 2000 ms to end by itself once its input is closed, before any signal.
    Stop(2000);
}

bool ChildChannel::Start(const ChildLaunch& launch, std::string* why) {
    auto fail = [why](const std::string& reason) {
        if (why != nullptr) {
            *why = reason;
        }
        return false;
    };
    // Both fields are cleared by Stop, which must come before a second Start.
    if (channel_ >= 0 || pid_ > 0) {
        return fail("'" + launch.program + "' is already running");
    }
    if (launch.program.empty() || !IsExecutableFile(launch.program)) {
        return fail("no program at '" + launch.program + "'");
    }
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        return fail("cannot make a channel to '" + launch.program + "'");
    }
    pid_t pid = -1;
    const int spawned = SpawnProgram(launch, ends[1], pid);
    ::close(ends[1]);
    if (spawned != 0) {
        ::close(ends[0]);
        return fail("cannot start '" + launch.program + "'");
    }
    // Old buffered lines, queued bytes and exit status are cleared so a restarted channel carries
    // none of them.
    channel_ = ends[0];
    pid_ = pid;
    ended_ = false;
    waitStatus_.reset();
    buffer_.clear();
    outgoing_.clear();
    return true;
}

std::optional<int> ChildChannel::Stop(int graceMs) {
    if (channel_ >= 0) {
        ::shutdown(channel_, SHUT_WR);
    }
    Reap(graceMs);
    if (channel_ >= 0) {
        ::close(channel_);
        channel_ = -1;
    }
    ended_ = true;
    outgoing_.clear();
    // Empty when this object never reaped the child, for example when it was reaped elsewhere.
    return waitStatus_;
}

void ChildChannel::Reap(int graceMs) {
    if (pid_ <= 0) {
        return;
    }
    // Wait for the program to end by itself, then ask it to stop, then stop it.
    const struct {
        int signal;
        int waitMs;
    } phases[] = {{0, graceMs}, {SIGTERM, 1000}, {SIGKILL, -1}};
    for (const auto& phase : phases) {
        if (phase.signal != 0) {
            ::kill(pid_, phase.signal);
        }
        if (WaitForExit(phase.waitMs) != ExitWait::kRunning) {
            break;
        }
    }
    // Cleared in every case, so no later kill can reach an id reused by another process.
    pid_ = -1;
}

ChildChannel::ExitWait ChildChannel::WaitForExit(int timeoutMs) {
    const auto deadline = DeadlineAfter(timeoutMs);
    while (true) {
        int status = 0;
        // WNOHANG with 10 ms pauses polls instead of blocking, so the deadline can be kept.
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            waitStatus_ = status;
            return ExitWait::kExited;
        }
        if (done < 0 && errno != EINTR) {
            return ExitWait::kGone;  // reaped elsewhere (SIGCHLD ignored by the host)
        }
        // Checked after waitpid, so a time-out of 0 still looks once.
        if (MillisecondsLeft(deadline) == 0) {
            return ExitWait::kRunning;
        }
        struct timespec pause {
            0, 10 * 1000000L
        };
        ::nanosleep(&pause, nullptr);
    }
}

bool ChildChannel::FillBuffer(int timeoutMs) {
    if (!IsRunning()) {
        return false;
    }
    // A look without waiting is a single non-blocking read: the progress dialog asks for one
    // after every piece of an upload.
    if (timeoutMs != 0 && !WaitFor(channel_, POLLIN, timeoutMs)) {
        return false;
    }
    char chunk[4096];
    ssize_t got;
    do {
        // One read of at most 4096 bytes; MSG_DONTWAIT keeps it from blocking even when poll was
        // skipped.
        got = ::recv(channel_, chunk, sizeof chunk, MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        return false;
    }
    // 0 bytes means the child closed its end; any other error also ends the channel.
    if (got <= 0) {
        ended_ = true;
        return false;
    }
    buffer_.append(chunk, static_cast<std::size_t>(got));
    return true;
}

bool ChildChannel::TakeBufferedLine(std::string* line) {
    const std::size_t end = buffer_.find('\n');
    if (end == std::string::npos) {
        // A partial line longer than maxLineBytes_ is thrown away and ends the channel, which
        // bounds buffer_.
        if (buffer_.size() > maxLineBytes_) {
            buffer_.clear();
            ended_ = true;
        }
        return false;
    }
    // Only the '\n' is removed; a '\r' before it stays in the line.
    line->assign(buffer_, 0, end);
    buffer_.erase(0, end + 1);
    return true;
}

ChildChannel::ReadResult ChildChannel::ReadLine(int timeoutMs, std::string* line) {
    const auto deadline = DeadlineAfter(timeoutMs);
    while (true) {
        if (TakeBufferedLine(line)) {
            return ReadResult::kLine;
        }
        if (!IsRunning()) {
            return ReadResult::kEnded;
        }
        // A fill that brings no data and does not end the channel is a time-out; otherwise the
        // loop looks for a buffered line again.
        if (!FillBuffer(MillisecondsLeft(deadline)) && !ended_) {
            return ReadResult::kTimeout;
        }
    }
}

bool ChildChannel::Write(std::string_view bytes, int timeoutMs) {
    if (!IsRunning()) {
        outgoing_.clear();
        return false;
    }
    // Bytes left by an earlier Write that timed out go out first, so order is kept.
    outgoing_ += bytes;
    const auto deadline = DeadlineAfter(timeoutMs);
    while (!outgoing_.empty()) {
        if (!WaitFor(channel_, POLLOUT, MillisecondsLeft(deadline))) {
            return false;
        }
        const ssize_t written =
            ::send(channel_, outgoing_.data(), outgoing_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (written < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            continue;
        }
        if (written <= 0) {
            outgoing_.clear();
            ended_ = true;
            return false;
        }
        outgoing_.erase(0, static_cast<std::size_t>(written));
    }
    return true;
}

bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    // access checks with the process's real user and group ids.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

std::string FindHelperProgram(const char* name, const char* variable, const char* buildFolder) {
    const char* configured = std::getenv(variable);
    if (configured != nullptr && *configured != '\0') {
        // A configured path is returned without checking that it is executable; Start checks it.
        return configured;
    }
    const std::string folder = RunningModuleFolder();
    if (folder.empty()) {
        return {};
    }
    // Tried in this order; the names are appended directly to the folder text.
    const std::string candidates[] = {
        folder + "../libexec/" + name,
        folder + "../../libexec/" + name,
        folder + name,
        folder + buildFolder + "/" + name,
    };
    for (const auto& candidate : candidates) {
        if (IsExecutableFile(candidate)) {
            return candidate;
        }
    }
    return {};
}

}  // namespace nvse::platform
