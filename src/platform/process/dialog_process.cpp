/*
 * Runs the dialogs helper as a child process and talks to it in encoded lines over one end of a
 * Unix socket pair, which is both its standard input and its standard output. Start spawns it,
 * handing over the cancel flag on descriptor 3 when a shared flag exists, then waits for a ready
 * line that carries the protocol version. Each dialog goes through Call: SendRequest queues the
 * line and flushes it, and ReadAnswer reads until a line names the same verb, an error, or the
 * end. Cancelled lines seen along the way set cancelled_, which the progress methods also take
 * from the shared flag. Stop closes the channel for writing, reaps the child in phases and clears
 * the channel state.
 */
#include "platform/process/dialog_process.h"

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

#include "common/dialog_protocol.h"
#include "common/shared_flag.h"
#include "platform/modules/module_path.h"

// The process environment as POSIX declares it; ChildEnvironment copies it as the base for the
// child.
extern char** environ;

namespace nvse::platform {

namespace protocol = common::dialog_protocol;

namespace {

// Looked for under this name in each candidate folder of FindDialogsProgram.
constexpr const char* kProgramName = "nvsenderror-dialogs";
// Answers that need no user: the progress dialog opening and closing.
constexpr int kPromptAnswerMs = 20000;
// How long a write may wait for a program that does not read.
constexpr int kWriteTimeoutMs = 20000;

using Clock = std::chrono::steady_clock;

bool IsExecutable(const std::string& path) {
    // stat follows symbolic links, so a link to a regular executable file passes; access checks
    // X_OK for the real user.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// Milliseconds left until deadline for poll(); -1 when there is no deadline.
int MillisecondsLeft(const std::optional<Clock::time_point>& deadline) {
    // With no deadline the result is -1, which poll reads as waiting without limit.
    if (!deadline) {
        return -1;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
    // A deadline already past gives 0, so poll returns at once; a far one is capped at 2^30 ms so
    // the cast to int cannot overflow. For example, 1500.7 ms left is truncated to 1500.
    return left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 1 << 30));
}

// Waits up to timeoutMs (-1: without limit) for fd to have something to read, or its end.
bool WaitReadable(int fd, int timeoutMs) {
    struct pollfd pfd {
        fd, POLLIN, 0
    };
    int ready;
    do {
        // A signal that interrupts poll is not taken as readiness, and poll is called again. A
        // hang-up or error also makes poll return above 0, so the end of the peer counts as
        // readable and the next recv sees it.
        ready = ::poll(&pfd, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

std::optional<Clock::time_point> DeadlineAfter(int timeoutMs) {
    // A negative timeout, such as -1, means no deadline; MillisecondsLeft turns the empty optional
    // back into -1.
    if (timeoutMs < 0) {
        return std::nullopt;
    }
    return Clock::now() + std::chrono::milliseconds(timeoutMs);
}

std::string EnvironmentName(const std::string& entry) {
    // The name is everything before the first '='. An entry without '=' is a name in full, because
    // find gives npos and substr then takes the whole string.
    return entry.substr(0, entry.find('='));
}

// The inherited environment with the launch's entries added; a later entry replaces an
// earlier one of the same name.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& overrides) {
    std::vector<std::string> entries;
    // A null environ is tolerated and gives an empty base.
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        entries.emplace_back(*entry);
    }
    for (const auto& override : overrides) {
        const std::string name = EnvironmentName(override);
        // Every entry with the same name is removed before the override is appended, so the last
        // override wins. For example, overrides {"A=1", "A=2"} leave a single "A=2".
        std::erase_if(entries,
                      [&name](const std::string& entry) { return EnvironmentName(entry) == name; });
        entries.push_back(override);
    }
    return entries;
}

// The pointers point into the strings' own buffers, so they stay valid only while texts lives and
// is not changed. The trailing null ends the list, as posix_spawn needs for argv and envp.
std::vector<char*> PointerList(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Starts program with both standard input and output on childEnd, the cancel flag (when there
// is one) on descriptor 3, defaults for every signal and no other inherited descriptor (stderr
// stays, for the program's diagnostics).
int SpawnProgram(const std::string& program, int childEnd, int cancelFlag,
                 const std::vector<std::string>& overrides, pid_t& pid) {
    constexpr int kCancelFlagDescriptor = 3;
    std::vector<std::string> argv{program};
    // The program learns from this option and number where its cancel flag lies.
    if (cancelFlag >= 0) {
        argv.push_back(std::string(protocol::kCancelFlagOption));
        argv.push_back(std::to_string(kCancelFlagDescriptor));
    }
    std::vector<std::string> env = ChildEnvironment(overrides);
    std::vector<char*> argvPointers = PointerList(argv);
    std::vector<char*> envPointers = PointerList(env);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // One socket end serves both directions, so it becomes both descriptor 0 and descriptor 1.
    // dup2 clears close-on-exec on the copies, so they outlive exec while the SOCK_CLOEXEC
    // original is closed.
    posix_spawn_file_actions_adddup2(&actions, childEnd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, childEnd, STDOUT_FILENO);
    if (cancelFlag >= 0) {
        posix_spawn_file_actions_adddup2(&actions, cancelFlag, kCancelFlagDescriptor);
    }
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Every descriptor above the last handed one is closed in the child: from 4 when the flag is
    // handed, else from 3. Standard error stays. This action is added only where glibc provides
    // it.
    posix_spawn_file_actions_addclosefrom_np(&actions,
                                             cancelFlag >= 0 ? kCancelFlagDescriptor + 1 : 3);
#endif
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    // The child starts with no blocked signals and every disposition at its default, whatever the
    // host has masked or ignored.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // posix_spawn returns an error number, with 0 for success, rather than setting errno.
    const int result = ::posix_spawn(&pid, program.c_str(), &actions, &attributes,
                                     argvPointers.data(), envPointers.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return result;
}

std::string_view IconName(MessageBoxIcon icon) {
    // kInformation, and any value the switch does not name, fall through to the information icon.
    switch (icon) {
        case MessageBoxIcon::kError:
            return protocol::kIconError;
        case MessageBoxIcon::kWarning:
            return protocol::kIconWarning;
        case MessageBoxIcon::kQuestion:
            return protocol::kIconQuestion;
        case MessageBoxIcon::kInformation:
            break;
    }
    return protocol::kIconInformation;
}

std::optional<int> ParseSmallNumber(const std::vector<std::string>& answer, std::size_t index) {
    // A field that is missing, does not parse, or is above INT_MAX gives nothing. For example, "3"
    // gives 3.
    if (answer.size() <= index) {
        return std::nullopt;
    }
    const auto value = protocol::ParseNumber(answer[index]);
    if (!value || *value > 0x7fffffff) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

}  // namespace

// The variable's value is returned without an executable check; Start checks it later. The
// candidates are joined to folder directly, so folder must end in a separator. They are tried in
// order: ../libexec, ../../libexec, beside the module, then its dialogs/ sub-folder.
std::string FindDialogsProgram() {
    const char* configured = std::getenv("NVSE_DIALOGS_PROGRAM");
    if (configured != nullptr && *configured != '\0') {
        return configured;
    }
    const std::string folder = RunningModuleFolder();
    if (folder.empty()) {
        return {};
    }
    const std::string candidates[] = {
        folder + "../libexec/" + kProgramName,
        folder + "../../libexec/" + kProgramName,
        folder + kProgramName,
        folder + "dialogs/" + kProgramName,
    };
    for (const auto& candidate : candidates) {
        if (IsExecutable(candidate)) {
            return candidate;
        }
    }
    return {};
}

DialogProcess::~DialogProcess() {
    // Gives the program 2000 ms to end by itself before it is signalled.
    Stop(2000);
}

bool DialogProcess::Start(const DialogLaunch& launch, std::string* why) {
    auto fail = [why](const std::string& reason) {
        if (why != nullptr) {
            *why = reason;
        }
        return false;
    };
    // A live channel, or a pid not yet reaped, means a program from an earlier Start is still
    // held.
    if (channel_ >= 0 || pid_ > 0) {
        return fail("the dialogs program is already running");
    }
    if (launch.program.empty() || !IsExecutable(launch.program)) {
        return fail("no dialogs program at '" + launch.program + "'");
    }
    int ends[2];
    // SOCK_CLOEXEC keeps the host's end out of this child and out of any other program the host
    // starts.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        return fail("cannot make a channel to the dialogs program");
    }
    // Without the shared flag (no memory files), Cancel is looked for on the channel instead.
    cancelFlag_ = common::SharedFlag::Create();
    const int flagDescriptor = cancelFlag_ ? cancelFlag_->Descriptor() : -1;
    pid_t pid = -1;
    const int spawned =
        SpawnProgram(launch.program, ends[1], flagDescriptor, launch.environment, pid);
    ::close(ends[1]);
    if (spawned != 0) {
        ::close(ends[0]);
        return fail("cannot start '" + launch.program + "'");
    }
    // All state is reset so that a Start after Stop begins with empty buffers and no old status.
    channel_ = ends[0];
    pid_ = pid;
    ended_ = false;
    waitStatus_.reset();
    buffer_.clear();
    outgoing_.clear();
    pendingPosition_.reset();

    std::vector<std::string> ready;
    // The first line must be the ready verb followed by the protocol version, formatted as
    // FormatNumber formats it; further fields are allowed.
    const bool gotLine = ReadLine(launch.startTimeoutMs, ready) == ReadResult::kLine;
    const bool isReady = gotLine && ready.size() >= 2 && ready[0] == protocol::kReady &&
                         ready[1] == protocol::FormatNumber(protocol::kVersion);
    if (!isReady) {
        // A program that started but never became ready is reaped here, so it does not stay behind
        // as a zombie.
        Stop(1000);
        return fail("the dialogs program did not become ready (no display?)");
    }
    return true;
}

std::optional<int> DialogProcess::Stop(int graceMs) {
    if (channel_ >= 0) {
        ::shutdown(channel_, SHUT_WR);
    }
    Reap(graceMs);
    if (channel_ >= 0) {
        ::close(channel_);
        channel_ = -1;
    }
    ended_ = true;
    progressOpen_ = false;
    outgoing_.clear();
    pendingPosition_.reset();
    // The status comes from the last reap. A second call finds no pid and no channel and returns
    // the same status.
    return waitStatus_;
}

void DialogProcess::Reap(int graceMs) {
    // When no pid is held there is nothing to wait for or signal.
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
    // The pid is dropped so that no later signal can reach a process that reused the number.
    pid_ = -1;
}

DialogProcess::ExitWait DialogProcess::WaitForExit(int timeoutMs) {
    // waitpid is polled with WNOHANG every 10 ms until the deadline. A timeout of 0 still checks
    // once, and -1 waits until the child is reaped.
    const auto deadline = DeadlineAfter(timeoutMs);
    while (true) {
        int status = 0;
        // A result of 0 means the child is still running; the loop then checks the deadline and
        // sleeps.
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            waitStatus_ = status;
            return ExitWait::kExited;
        }
        if (done < 0 && errno != EINTR) {
            return ExitWait::kGone;  // reaped elsewhere (SIGCHLD ignored by the host)
        }
        if (MillisecondsLeft(deadline) == 0) {
            return ExitWait::kRunning;
        }
        struct timespec pause {
            0, 10 * 1000000L
        };
        ::nanosleep(&pause, nullptr);
    }
}

void DialogProcess::MarkEnded() {
    ended_ = true;
}

bool DialogProcess::FillBuffer(int timeoutMs) {
    // Returns true only when bytes were appended to buffer_.
    if (channel_ < 0 || ended_) {
        return false;
    }
    // A look without waiting is a single non-blocking read: the progress dialog asks for one
    // after every piece of an upload.
    if (timeoutMs != 0 && !WaitReadable(channel_, timeoutMs)) {
        return false;
    }
    char chunk[4096];
    ssize_t got;
    do {
        // MSG_DONTWAIT keeps the read from blocking when poll woke without data, or when called
        // with a timeout of 0.
        got = ::recv(channel_, chunk, sizeof chunk, MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    // Nothing to read now is not an end.
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        return false;
    }
    // A result of 0 means the peer closed its output. Any other failure is also taken as the end
    // of the conversation.
    if (got <= 0) {
        MarkEnded();
        return false;
    }
    buffer_.append(chunk, static_cast<std::size_t>(got));
    return true;
}

bool DialogProcess::TakeBufferedLine(std::vector<std::string>& fields) {
    // Lines that fail to decode, or decode to no fields, are dropped. Callers can therefore always
    // read fields[0].
    while (true) {
        const std::size_t end = buffer_.find('\n');
        if (end == std::string::npos) {
            // The limit is checked only on the unfinished tail, while no newline is buffered.
            if (buffer_.size() > protocol::kMaxLineBytes) {
                // A program that writes without end is not one we can talk to.
                buffer_.clear();
                MarkEnded();
            }
            return false;
        }
        auto decoded = protocol::DecodeLine(std::string_view(buffer_).substr(0, end));
        buffer_.erase(0, end + 1);
        if (decoded && !decoded->empty()) {
            fields = std::move(*decoded);
            return true;
        }
    }
}

DialogProcess::ReadResult DialogProcess::ReadLine(int timeoutMs, std::vector<std::string>& fields) {
    // Buffered lines are handed out before the end is reported, so lines that arrived before the
    // program ended are still delivered. One deadline covers every refill of the loop.
    const auto deadline = DeadlineAfter(timeoutMs);
    while (true) {
        if (TakeBufferedLine(fields)) {
            return ReadResult::kLine;
        }
        if (ended_ || channel_ < 0) {
            return ReadResult::kEnded;
        }
        // A failed fill without an end is a timeout. After an end, the loop runs again to hand out
        // what is still buffered, then reports kEnded.
        if (!FillBuffer(MillisecondsLeft(deadline)) && !ended_) {
            return ReadResult::kTimeout;
        }
    }
}

void DialogProcess::DrainWithoutWaiting() {
    // Reads everything that is already available, then goes through every complete line. Only
    // Cancelled matters here; other lines are discarded.
    while (FillBuffer(0)) {
    }
    std::vector<std::string> fields;
    while (TakeBufferedLine(fields)) {
        if (fields[0] == protocol::kCancelled) {
            cancelled_ = true;
        }
    }
}

bool DialogProcess::SendRequest(const std::vector<std::string>& fields) {
    // Empty fields are refused, so Call can read fields[0].
    if (!IsRunning() || fields.empty()) {
        return false;
    }
    pendingPosition_.reset();  // a position not yet sent is out of date once anything follows
    outgoing_ += protocol::EncodeLine(fields);
    // The request goes behind anything still queued, such as part of a position line, and may wait
    // up to kWriteTimeoutMs.
    return FlushOutgoing(kWriteTimeoutMs);
}

bool DialogProcess::FlushOutgoing(int timeoutMs) {
    // With no program running, the queue is dropped, because nothing will ever read it.
    if (!IsRunning()) {
        outgoing_.clear();
        return false;
    }
    const auto deadline = DeadlineAfter(timeoutMs);
    while (!outgoing_.empty()) {
        struct pollfd pfd {
            channel_, POLLOUT, 0
        };
        int ready;
        do {
            // A timeout of 0 gives a single attempt that does not wait.
            ready = ::poll(&pfd, 1, MillisecondsLeft(deadline));
        } while (ready < 0 && errno == EINTR);
        if (ready <= 0) {
            return false;  // the rest stays queued, so that lines are never cut
        }
        const ssize_t written =
            ::send(channel_, outgoing_.data(), outgoing_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        // A send that was interrupted or found the socket full goes back to poll, which uses the
        // time left.
        if (written < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            continue;
        }
        // MSG_NOSIGNAL turns a write to a closed peer into an error (EPIPE) instead of SIGPIPE.
        // The queue is then dropped and the channel marked ended.
        if (written <= 0) {
            outgoing_.clear();
            MarkEnded();
            return false;
        }
        // A partial send removes only the bytes that were written, so the rest of the line goes
        // out next.
        outgoing_.erase(0, static_cast<std::size_t>(written));
    }
    return true;
}

std::optional<std::vector<std::string>> DialogProcess::ReadAnswer(std::string_view verb,
                                                                  int timeoutMs) {
    // One deadline covers all the lines read, so unrelated lines cannot stretch the wait.
    const auto deadline = DeadlineAfter(timeoutMs);
    std::vector<std::string> fields;
    while (ReadLine(MillisecondsLeft(deadline), fields) == ReadResult::kLine) {
        if (fields[0] == protocol::kCancelled) {
            cancelled_ = true;
            continue;
        }
        if (fields[0] == protocol::kError) {
            return std::nullopt;
        }
        // Lines with another verb, such as a late answer to an earlier request, are skipped. The
        // returned fields still hold the verb in [0].
        if (fields[0] == verb) {
            return fields;
        }
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> DialogProcess::Call(const std::vector<std::string>& fields,
                                                            int timeoutMs) {
    if (!SendRequest(fields)) {
        return std::nullopt;
    }
    // The answer must carry the same verb as the request.
    return ReadAnswer(fields[0], timeoutMs);
}

std::optional<MessageBoxAnswer> DialogProcess::ShowMessageBox(std::uint64_t parent,
                                                              std::string_view title,
                                                              std::string_view text,
                                                              MessageBoxIcon icon,
                                                              MessageBoxButtons buttons) {
    const std::string_view buttonsName =
        buttons == MessageBoxButtons::kYesNo ? protocol::kButtonsYesNo : protocol::kButtonsOk;
    const auto answer =
        Call({std::string(protocol::kMessage), protocol::FormatNumber(parent), std::string(title),
              std::string(text), std::string(IconName(icon)), std::string(buttonsName)});
    if (!answer || answer->size() < 2) {
        return std::nullopt;
    }
    // An answer other than Yes, No or OK gives nothing.
    const std::string& choice = (*answer)[1];
    if (choice == protocol::kYes) {
        return MessageBoxAnswer::kYes;
    }
    if (choice == protocol::kNo) {
        return MessageBoxAnswer::kNo;
    }
    if (choice == protocol::kOk) {
        return MessageBoxAnswer::kOk;
    }
    return std::nullopt;
}

std::optional<ReportDialogAnswer> DialogProcess::RunReportDialog(
    const ReportDialogRequest& request) {
    const auto answer =
        Call({std::string(protocol::kReport), protocol::FormatNumber(request.parentWindow),
              request.applicationName, request.codeText,
              std::to_string(request.dialogType < 0 ? 0 : request.dialogType),
              request.hasSolution ? "1" : "0", request.helpFilePath});
    if (!answer || answer->size() < 4) {
        return std::nullopt;
    }
    const auto result = ParseSmallNumber(*answer, 1);
    // Only results 1 to 3 are accepted; the two fields after the result are passed through
    // unchanged.
    if (!result || *result < 1 || *result > 3) {
        return std::nullopt;
    }
    return ReportDialogAnswer{*result, (*answer)[2], (*answer)[3]};
}

bool DialogProcess::RunDetailsDialog(std::uint64_t parent, std::string_view title,
                                     const std::vector<DetailsFile>& files) {
    std::vector<std::string> request{std::string(protocol::kDetails),
                                     protocol::FormatNumber(parent), std::string(title)};
    // Each file adds a path field and a description field after the title.
    for (const auto& file : files) {
        request.push_back(file.path);
        request.push_back(file.description);
    }
    const auto answer = Call(request);
    return answer.has_value();
}

std::optional<int> DialogProcess::RunResponseDialog(std::uint64_t parent, std::string_view title,
                                                    std::string_view messageText, int reportType) {
    const auto answer =
        Call({std::string(protocol::kResponse), protocol::FormatNumber(parent), std::string(title),
              std::string(messageText), std::to_string(reportType < 0 ? 0 : reportType)});
    if (!answer) {
        return std::nullopt;
    }
    return ParseSmallNumber(*answer, 1);
}

std::optional<ProxyCredentialsAnswer> DialogProcess::AskProxyCredentials(
    std::uint64_t parent, std::string_view proxyName) {
    const auto answer = Call(
        {std::string(protocol::kProxy), protocol::FormatNumber(parent), std::string(proxyName)});
    if (!answer || answer->size() < 2) {
        return std::nullopt;
    }
    // OK with fewer than four fields gives nothing. Cancel gives a default answer without
    // credentials.
    if ((*answer)[1] == protocol::kOk && answer->size() >= 4) {
        return ProxyCredentialsAnswer{true, (*answer)[2], (*answer)[3]};
    }
    if ((*answer)[1] == protocol::kCancel) {
        return ProxyCredentialsAnswer{};
    }
    return std::nullopt;
}

bool DialogProcess::OpenProgress(std::uint64_t parent, std::uint64_t range) {
    // Cancel state is cleared only when no progress dialog is open, so calling again while one is
    // open keeps a cancel already seen. The flag is lowered before the request goes out.
    if (!progressOpen_) {
        cancelled_ = false;
        if (cancelFlag_) {
            cancelFlag_->Lower();
        }
    }
    const auto answer = Call({std::string(protocol::kProgressOpen), protocol::FormatNumber(parent),
                              protocol::FormatNumber(range)},
                             kPromptAnswerMs);
    if (!answer) {
        return false;
    }
    progressOpen_ = true;
    progressRange_ = range;
    // With no last position, the first position is always treated as visible.
    lastPosition_.reset();
    return true;
}

bool DialogProcess::SetProgressPosition(std::uint64_t position) {
    if (!progressOpen_) {
        return false;
    }
    // A position beyond the range is not sent and reads nothing; only the cancel state already
    // known is returned.
    if (position > progressRange_) {
        return cancelled_;
    }
    // A bar cannot show steps finer than a thousandth of its range, so smaller moves are not
    // sent; the end of the range always is. Positions are absolute: while the program is not
    // reading, only the latest one waits, and it goes out at a later step. Nothing here waits
    // for the program.
    if (IsVisibleProgressStep(position)) {
        pendingPosition_ = position;
        lastPosition_ = position;
        return ProgressCancelled();
    }
    // Between visible steps only the shared flag is read (no system call); a program that has
    // ended is noticed at the next visible step.
    if (cancelFlag_) {
        cancelled_ = cancelled_ || cancelFlag_->IsRaised();
        return cancelled_ || !IsRunning();
    }
    return ProgressCancelled();
}

bool DialogProcess::IsVisibleProgressStep(std::uint64_t position) const {
    // The first position, the end of the range and any move backwards are always sent.
    if (!lastPosition_ || position == progressRange_ || position < *lastPosition_) {
        return true;
    }
    // The step is range / kProgressSteps, and at least 1. For example, when kProgressSteps exceeds
    // a range of 500, the step is 1 and every move is sent.
    const std::uint64_t step = std::max<std::uint64_t>(1, progressRange_ / kProgressSteps);
    return position - *lastPosition_ >= step;
}

bool DialogProcess::ProgressCancelled() {
    if (!progressOpen_) {
        return false;
    }
    // The position is sent first, then incoming lines are read for Cancelled, then the shared flag
    // is checked. A program that has ended counts as cancelled.
    if (pendingPosition_ || !outgoing_.empty()) {
        SendPendingPosition();
    }
    DrainWithoutWaiting();
    if (cancelFlag_ && cancelFlag_->IsRaised()) {
        cancelled_ = true;
    }
    return cancelled_ || !IsRunning();
}

void DialogProcess::SendPendingPosition() {
    // A new position line is queued only once the queue is empty, so at most one position line is
    // in flight. Otherwise the pending one waits, and a newer position replaces it.
    FlushOutgoing(0);
    if (!outgoing_.empty() || !pendingPosition_ || !IsRunning()) {
        return;
    }
    outgoing_ =
        protocol::EncodeLine({protocol::kProgressPos, protocol::FormatNumber(*pendingPosition_)});
    pendingPosition_.reset();
    FlushOutgoing(0);
}

bool DialogProcess::CloseProgress() {
    if (!progressOpen_) {
        return true;
    }
    // The dialog is marked closed before the request, so it counts as closed even when the call
    // fails.
    progressOpen_ = false;
    progressRange_ = 0;
    const auto answer = Call({std::string(protocol::kProgressClose)}, kPromptAnswerMs);
    // Cancel lines read while waiting for the close answer are discarded with this reset.
    cancelled_ = false;
    return answer.has_value();
}

}  // namespace nvse::platform
