/*
 * Opens a document or web address on the desktop. For the open verb it first tries xdg-open.
 * Otherwise, or when that fails, the target's extension is mapped to a MIME type through the
 * shared MIME glob files, the type to its default application through xdg-mime, and that
 * application's desktop entry to a command line with the target appended. Programs are started
 * detached through a double fork: a short-lived helper starts the program in a new session,
 * reports over a pipe whether exec worked and, within a wait time, how it ended, then exits so the
 * program is not the caller's child. Query programs run through posix_spawn, and their standard
 * output is read under a timeout and a size cap.
 */
#include "shell_open.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/unique_fd.h"

extern char** environ;

namespace nvse::dialogs {

namespace {

// How long the desktop's opener may take to tell that it could not open a target. An opener
// that is still running after that has handed the target to an application.
constexpr int kOpenerVerdictMs = 2500;
// How long `xdg-mime` may take to answer.
constexpr int kQueryTimeoutMs = 5000;
constexpr std::size_t kMaxQueryOutput = 4096;

// Both ends are close-on-exec, so started programs do not inherit them; the caller owns them
// through UniqueFd.
bool MakePipe(common::UniqueFd& readEnd, common::UniqueFd& writeEnd) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    readEnd.Reset(fds[0]);
    writeEnd.Reset(fds[1]);
    return true;
}

// An unset or empty variable uses the fallback, and empty entries such as the one in "a::b" are
// skipped.
std::vector<std::string> SplitPathList(const char* value, const char* fallback) {
    const std::string list = value != nullptr && *value != '\0' ? value : fallback;
    std::vector<std::string> parts;
    std::stringstream stream(list);
    std::string part;
    while (std::getline(stream, part, ':')) {
        if (!part.empty()) {
            parts.push_back(part);
        }
    }
    return parts;
}

// $XDG_DATA_HOME first, then $XDG_DATA_DIRS, each without a trailing "/".
std::vector<std::string> DataFolders() {
    std::vector<std::string> folders;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (dataHome != nullptr && *dataHome != '\0') {
        folders.emplace_back(dataHome);
    } else if (home != nullptr && *home != '\0') {
        folders.push_back(std::string(home) + "/.local/share");
    }
    for (auto& folder :
         SplitPathList(std::getenv("XDG_DATA_DIRS"), "/usr/local/share:/usr/share")) {
        folders.push_back(std::move(folder));
    }
    // Trailing slashes are trimmed so appended paths get one separator; "/" alone is kept.
    for (auto& folder : folders) {
        while (folder.size() > 1 && folder.back() == '/') {
            folder.pop_back();
        }
    }
    return folders;
}

// stat follows symlinks, so a link to a regular file counts as one.
bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsExecutableFile(const std::string& path) {
    return IsRegularFile(path) && ::access(path.c_str(), X_OK) == 0;
}

// Folds only A–Z and leaves every other byte as it is, so the result does not depend on the
// locale.
std::string ToLowerAscii(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return lower;
}

// Returns an empty string for input that is all blanks.
std::string Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// ---- Starting programs ----------------------------------------------------------------------

struct HelperReport {
    // The fixed-size record the helper writes to the report pipe. The defaults (not started, not
    // exited, -1) are what a helper that failed early sends.
    int started = 0;
    int exited = 0;
    int exitCode = -1;
};

// Milliseconds from the monotonic clock, unaffected by changes to the wall clock.
std::int64_t MonotonicMs() {
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Suited only to waits under a second, because the whole delay goes into the nanoseconds field.
void SleepMs(int ms) {
    struct timespec pause {
        0, static_cast<long>(ms) * 1000000L
    };
    ::nanosleep(&pause, nullptr);
}

// A death by signal maps to 128 plus the signal number, so SIGKILL (9) gives 137; any other status
// gives -1.
int ExitCodeOf(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return -1;
}

// Every descriptor from 3 up is closed when the program is executed.
void MarkInheritedDescriptorsCloseOnExec(int descriptorLimit) {
#ifdef CLOSE_RANGE_CLOEXEC
    // close_range marks the whole range in one call where it is available; otherwise each
    // descriptor below the limit is marked one by one.
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) {
        return;
    }
#endif
    for (int fd = 3; fd < descriptorLimit; ++fd) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
}

// Bounds the fallback loop: an unlimited or unknown limit gives 65536, and large limits are capped
// at 1<<20 (1048576).
int DescriptorLimit() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return 65536;
    }
    return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 1 << 20));
}

// Runs in the first child, which only makes async-signal-safe calls: it starts the program as
// its own child, reports whether the program could be executed and, within waitMs, how it
// ended, and then exits so that the program is handed to init.
[[noreturn]] void RunStartHelper(const char* path, char* const* args, int reportFd, int waitMs,
                                 int descriptorLimit) {
    ::setsid();
    ::signal(SIGCHLD, SIG_DFL);
    // The program's stdin and stdout go to /dev/null, while stderr is left as inherited.
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull >= 0) {
        ::dup2(devNull, STDIN_FILENO);
        ::dup2(devNull, STDOUT_FILENO);
    }
    int execStatus[2];
    HelperReport report;
    // A helper that cannot make its pipe or fork still writes the default record, so the parent
    // reads started = 0 rather than a short report.
    if (::pipe2(execStatus, O_CLOEXEC) != 0) {
        common::WriteAll(reportFd, &report, sizeof report);
        ::_exit(0);
    }
    const pid_t program = ::fork();
    // The grandchild clears the signal mask, restores SIGPIPE's default and marks inherited
    // descriptors close-on-exec. If execve fails, it writes errno into the status pipe and exits
    // 127.
    if (program == 0) {
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        MarkInheritedDescriptorsCloseOnExec(descriptorLimit);
        ::execve(path, args, environ);
        const int error = errno;
        common::WriteAll(execStatus[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(execStatus[1]);
    if (program < 0) {
        common::WriteAll(reportFd, &report, sizeof report);
        ::_exit(0);
    }
    // The status pipe is close-on-exec, so a successful execve closes its write end and the read
    // returns 0 (started), while a failed one delivers errno. The helper closed its own write end
    // first; without that, the read would never see end of file.
    int error = 0;
    ssize_t got;
    do {
        got = ::read(execStatus[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    report.started = got == 0 ? 1 : 0;
    const std::int64_t deadline = MonotonicMs() + waitMs;
    // Polls every 10 ms until the deadline for an early exit; a waitMs of 0 reports only whether
    // exec worked. A program still running at the deadline is left to init when the helper exits.
    while (report.started != 0 && waitMs > 0) {
        int status = 0;
        if (::waitpid(program, &status, WNOHANG) == program) {
            report.exited = 1;
            report.exitCode = ExitCodeOf(status);
            break;
        }
        if (MonotonicMs() >= deadline) {
            break;
        }
        SleepMs(10);
    }
    common::WriteAll(reportFd, &report, sizeof report);
    ::_exit(0);
}

// Reaps the helper, which exits right after writing its report, so it does not linger as a zombie.
void WaitForChild(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

struct Captured {
    bool ok = false;
    std::string output;
};

// Runs a short query program with stdin from /dev/null and collects its standard output.
Captured RunAndCapture(const std::vector<std::string>& argv, int timeoutMs) {
    Captured captured;
    const std::string path = FindProgram(argv.front());
    if (path.empty()) {
        return captured;
    }
    common::UniqueFd readEnd;
    common::UniqueFd writeEnd;
    if (!MakePipe(readEnd, writeEnd)) {
        return captured;
    }
    std::vector<char*> args;
    for (const auto& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), STDOUT_FILENO);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // On newer glibc, every descriptor from 3 up is closed in the child; the pipe's ends are
    // close-on-exec in any case.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its copy of the write end right after spawning, so the read end sees end of
    // file once the child exits.
    writeEnd.Reset();
    if (spawned != 0) {
        return captured;
    }

    // Reads until end of file, the deadline, or at least kMaxQueryOutput (4096) bytes collected.
    // Only end of file marks success; in every other case the child is killed with SIGKILL before
    // it is reaped.
    const std::int64_t deadline = MonotonicMs() + timeoutMs;
    char buffer[512];
    while (captured.output.size() < kMaxQueryOutput) {
        const auto left = deadline - MonotonicMs();
        if (left <= 0) {
            break;
        }
        struct pollfd pfd {
            readEnd.Get(), POLLIN, 0
        };
        const int ready = ::poll(&pfd, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            break;
        }
        const ssize_t got = ::read(readEnd.Get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            captured.ok = true;
            break;
        }
        captured.output.append(buffer, static_cast<std::size_t>(got));
    }
    if (!captured.ok) {
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Even a complete read counts only when the program exited normally with status 0.
    captured.ok = captured.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return captured;
}

// ---- Desktop entries ------------------------------------------------------------------------

// Resolves the string escapes of a desktop entry value.
std::string UnescapeDesktopValue(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 >= value.size()) {
            out += value[i];
            continue;
        }
        const char next = value[++i];
        switch (next) {
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case '\\':
                out += '\\';
                break;
            // An unknown escape keeps the backslash and the character, so "\x" stays "\x"; a
            // backslash at the very end is copied as it is.
            default:
                out += '\\';
                out += next;
                break;
        }
    }
    return out;
}

// Where the command line ends: at the first file or URL placeholder, or at the opening quote
// when the placeholder stands alone in double quotes.
std::size_t PlaceholderCut(std::string_view exec) {
    // A "%%" pair is skipped as a literal percent. For example, `app --x %U` is cut at the "%",
    // and `app "%f"` is cut at the quote, so the placeholder goes together with its quotes.
    for (std::size_t i = 0; i + 1 < exec.size(); ++i) {
        if (exec[i] != '%') {
            continue;
        }
        const char code = exec[i + 1];
        if (code == '%') {
            ++i;
            continue;
        }
        if (code != 'u' && code != 'U' && code != 'f' && code != 'F') {
            continue;
        }
        const bool quoted =
            i > 0 && exec[i - 1] == '"' && i + 2 < exec.size() && exec[i + 2] == '"';
        return quoted ? i - 1 : i;
    }
    return exec.size();
}

// Splits a command line into arguments: blanks separate them, double quotes group them, and
// inside quotes a backslash keeps the next of  " ` $ \  as it is.
std::vector<std::string> SplitCommandLine(std::string_view line) {
    std::vector<std::string> args;
    std::string current;
    bool inArgument = false;
    bool inQuotes = false;
    // For example, `a "b c" "x\$y"` gives a, b c and x$y. A backslash escapes only inside quotes,
    // and an empty pair of quotes yields an empty argument.
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (inQuotes) {
            if (c == '\\' && i + 1 < line.size() &&
                std::string_view("\"`$\\").find(line[i + 1]) != std::string_view::npos) {
                current += line[++i];
            } else if (c == '"') {
                inQuotes = false;
            } else {
                current += c;
            }
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inArgument) {
                args.push_back(std::move(current));
                current.clear();
                inArgument = false;
            }
            continue;
        }
        inArgument = true;
        if (c == '"') {
            inQuotes = true;
            continue;
        }
        current += c;
    }
    if (inArgument) {
        args.push_back(std::move(current));
    }
    return args;
}

// Drops the field codes of one argument ("%%" stays as "%"); nothing when the argument was
// made of field codes only.
std::optional<std::string> WithoutFieldCodes(const std::string& arg) {
    // For example, "--file=%f" becomes "--file=", "%i" alone yields nothing, and "100%%" becomes
    // "100%"; a lone "%" at the end is kept.
    std::string out;
    bool hadCode = false;
    for (std::size_t i = 0; i < arg.size(); ++i) {
        if (arg[i] != '%' || i + 1 >= arg.size()) {
            out += arg[i];
            continue;
        }
        if (arg[i + 1] == '%') {
            out += '%';
        } else {
            hadCode = true;
        }
        ++i;
    }
    if (hadCode && out.empty()) {
        return std::nullopt;
    }
    return out;
}

// A weight of -1 lets any match replace the starting state. The highest weight across all folders
// wins, and on a tie the earlier match stays.
struct GlobMatch {
    int weight = -1;
    std::string mimeType;
};

// globs2 lines are weight:type:glob[:flags], and globs lines are type:glob with an assumed weight
// of 50. Matching compares the whole glob text rather than treating it as a pattern, and ignores
// ASCII case unless the flags field contains "cs". For example, "60:text/html:*.htm" beats a
// weight-50 match for "*.htm".
void MatchGlobLine(const std::string& line, bool withWeight, const std::string& wanted,
                   GlobMatch& best) {
    if (line.empty() || line[0] == '#') {
        return;
    }
    std::vector<std::string> parts;
    std::stringstream stream(line);
    std::string part;
    while (std::getline(stream, part, ':')) {
        parts.push_back(part);
    }
    const std::size_t first = withWeight ? 1 : 0;
    if (parts.size() < first + 2) {
        return;
    }
    const std::string& glob = parts[first + 1];
    const bool caseSensitive =
        withWeight && parts.size() > 3 && parts[3].find("cs") != std::string::npos;
    const bool matches =
        caseSensitive ? glob == wanted : ToLowerAscii(glob) == ToLowerAscii(wanted);
    if (!matches) {
        return;
    }
    // A weight that is not a number reads as 0 through atoi.
    const int weight = withWeight ? std::atoi(parts[0].c_str()) : 50;
    if (weight > best.weight) {
        best.weight = weight;
        best.mimeType = parts[first];
    }
}

}  // namespace

// ---- Public operations ----------------------------------------------------------------------

std::string FindProgram(const std::string& name) {
    // A name containing a slash is returned as given without a check. Otherwise the first
    // executable regular file found in $PATH, or in the fallback list, wins; an empty result means
    // not found.
    if (name.empty()) {
        return {};
    }
    if (name.find('/') != std::string::npos) {
        return name;
    }
    for (const auto& folder : SplitPathList(std::getenv("PATH"), "/usr/local/bin:/usr/bin:/bin")) {
        const std::string candidate = folder + "/" + name;
        if (IsExecutableFile(candidate)) {
            return candidate;
        }
    }
    return {};
}

// The argument vector and descriptor limit are prepared before the fork, because the child only
// makes async-signal-safe calls. The default result comes back when the program is not found, the
// pipe or fork fails, or the report arrives short.
DetachedStart StartDetached(const std::vector<std::string>& argv, int waitForExitMs) {
    DetachedStart result;
    if (argv.empty()) {
        return result;
    }
    const std::string path = FindProgram(argv.front());
    if (path.empty()) {
        return result;
    }
    std::vector<char*> args;
    for (const auto& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    const int descriptorLimit = DescriptorLimit();

    common::UniqueFd reportRead;
    common::UniqueFd reportWrite;
    if (!MakePipe(reportRead, reportWrite)) {
        return result;
    }
    const pid_t helper = ::fork();
    if (helper < 0) {
        return result;
    }
    if (helper == 0) {
        RunStartHelper(path.c_str(), args.data(), reportWrite.Get(), waitForExitMs,
                       descriptorLimit);
    }
    // The parent drops its write end, so a helper that dies without reporting yields end of file
    // instead of a blocked read. The read can take up to waitForExitMs while the helper watches
    // the program.
    reportWrite.Reset();
    HelperReport report;
    std::size_t have = 0;
    char* bytes = reinterpret_cast<char*>(&report);
    while (have < sizeof report) {
        const ssize_t got = ::read(reportRead.Get(), bytes + have, sizeof report - have);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        have += static_cast<std::size_t>(got);
    }
    WaitForChild(helper);
    if (have != sizeof report) {
        return result;
    }
    result.started = report.started != 0;
    result.exited = report.exited != 0;
    result.exitCode = report.exitCode;
    return result;
}

bool OpenWithDesktopOpener(const std::string& target) {
    const DetachedStart start = StartDetached({"xdg-open", target}, kOpenerVerdictMs);
    return start.started && (!start.exited || start.exitCode == 0);
}

// Without its own extension, every target is treated as ".htm". Otherwise the extension starts at
// the first dot of the last path component, so "/tmp/log.tar.gz" gives ".tar.gz" and "README"
// gives nothing.
std::string DocumentClassExtension(std::string_view target, bool useOwnExtension) {
    if (!useOwnExtension) {
        return ".htm";
    }
    const std::size_t slash = target.rfind('/');
    const std::string_view name =
        slash == std::string_view::npos ? target : target.substr(slash + 1);
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) {
        return {};
    }
    return std::string(name.substr(dot));
}

// The glob searched for is "*" plus the extension. In each data folder, globs2 is used when it can
// be opened, and the globs file otherwise.
std::string MimeTypeForExtension(std::string_view extension) {
    if (extension.empty()) {
        return {};
    }
    const std::string wanted = "*" + std::string(extension);
    GlobMatch best;
    for (const auto& folder : DataFolders()) {
        std::ifstream globs2(folder + "/mime/globs2");
        const bool withWeight = globs2.is_open();
        std::ifstream globs;
        if (!withWeight) {
            globs.open(folder + "/mime/globs");
        }
        std::istream& in = withWeight ? static_cast<std::istream&>(globs2) : globs;
        std::string line;
        while (std::getline(in, line)) {
            MatchGlobLine(line, withWeight, wanted, best);
        }
    }
    return best.mimeType;
}

// Takes the first line of xdg-mime's output, trimmed and cut at any ';'. An id that contains a
// slash or is "." or ".." is rejected, so the id can only name a file directly inside an
// applications folder.
std::string DefaultApplicationFor(const std::string& mimeType) {
    if (mimeType.empty()) {
        return {};
    }
    const Captured query =
        RunAndCapture({"xdg-mime", "query", "default", mimeType}, kQueryTimeoutMs);
    if (!query.ok) {
        return {};
    }
    std::string id = Trim(query.output.substr(0, query.output.find('\n')));
    id = id.substr(0, id.find(';'));
    const bool plainName =
        !id.empty() && id.find('/') == std::string::npos && id != "." && id != "..";
    return plainName ? id : std::string();
}

// The first data folder holding the id as a regular file wins, so $XDG_DATA_HOME takes precedence
// over the folders in $XDG_DATA_DIRS.
std::string FindDesktopEntry(const std::string& desktopId) {
    if (desktopId.empty() || desktopId.find('/') != std::string::npos) {
        return {};
    }
    for (const auto& folder : DataFolders()) {
        const std::string candidate = folder + "/applications/" + desktopId;
        if (IsRegularFile(candidate)) {
            return candidate;
        }
    }
    return {};
}

// Takes the first Exec key of the [Desktop Entry] group; keys in other groups are ignored, and a
// file without one gives nothing.
std::optional<std::string> ReadDesktopExec(const std::string& desktopEntryPath) {
    std::ifstream in(desktopEntryPath);
    if (!in) {
        return std::nullopt;
    }
    bool inMainGroup = false;
    std::string line;
    while (std::getline(in, line)) {
        const std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == '#') {
            continue;
        }
        if (trimmed[0] == '[') {
            inMainGroup = trimmed == "[Desktop Entry]";
            continue;
        }
        const std::size_t equals = trimmed.find('=');
        if (!inMainGroup || equals == std::string::npos ||
            Trim(trimmed.substr(0, equals)) != "Exec") {
            continue;
        }
        return UnescapeDesktopValue(Trim(trimmed.substr(equals + 1)));
    }
    return std::nullopt;
}

// For example, `viewer --new %U` with "/tmp/a.txt" gives viewer, --new and /tmp/a.txt. An empty
// program name yields an empty command.
std::vector<std::string> CommandForTarget(std::string_view exec, const std::string& target) {
    std::vector<std::string> command;
    for (const auto& arg : SplitCommandLine(exec.substr(0, PlaceholderCut(exec)))) {
        if (auto kept = WithoutFieldCodes(arg)) {
            command.push_back(std::move(*kept));
        }
    }
    if (command.empty() || command.front().empty()) {
        return {};
    }
    command.push_back(target);
    return command;
}

namespace {

// Each lookup returns an empty string when it fails and the next one passes emptiness through, so
// a missing MIME type or default application ends at the empty-entry check.
bool OpenWithRegisteredCommand(const std::string& target, bool useOwnExtension) {
    const std::string mimeType =
        MimeTypeForExtension(DocumentClassExtension(target, useOwnExtension));
    const std::string entry = FindDesktopEntry(DefaultApplicationFor(mimeType));
    if (entry.empty()) {
        return false;
    }
    const auto exec = ReadDesktopExec(entry);
    if (!exec) {
        return false;
    }
    const std::vector<std::string> command = CommandForTarget(*exec, target);
    // Success means the program could be executed; how it ends is not examined here.
    return !command.empty() && StartDetached(command).started;
}

}  // namespace

// Empty targets and verbs above kShellVerbRegisteredOnly are refused, and a failed desktop opener
// also falls back to the registered command.
bool OpenDocument(const std::string& target, std::uint16_t verb, bool useOwnExtension) {
    if (target.empty() || verb > kShellVerbRegisteredOnly) {
        return false;
    }
    // Only "open" has a desktop counterpart; the other verbs go to the registered command.
    if (verb == kShellVerbOpen && OpenWithDesktopOpener(target)) {
        return true;
    }
    return OpenWithRegisteredCommand(target, useOwnExtension);
}

}  // namespace nvse::dialogs
