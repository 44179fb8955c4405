/*
 * Starts the collector program as a child process with its stdout on a pipe and its stderr sent to
 * /dev/null. CollectorProcess reads only the first line, takes the URL and port from it and closes
 * the pipe, while RunCollector reads all output until the pipe closes and then waits for the exit.
 * Both end in WaitForExit, which gives up after 60 seconds and kills the child. Stop sets pid_ to
 * -1, so the destructor's call after an explicit Stop does nothing.
 */
#include "collector_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace nvse::test {
namespace {

constexpr int kStartLimitMs = 60000;
constexpr int kStopLimitMs = 60000;

// argv is built before fork so the child calls only dup2, open, execv and _exit; copies exists
// because the arguments are const while execv takes char*, and both must outlive execv.
pid_t Spawn(const std::vector<std::string>& arguments, int outputFd) {
    std::vector<char*> argv;
    std::string program = NVSE_COLLECTOR_PATH;
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (auto& argument : copies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // dup2 gives the new stdout no close-on-exec, while the pipe's own ends, opened with
        // O_CLOEXEC, close at execv, so the parent sees end of file once the collector closes its
        // stdout.
        dup2(outputFd, STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        execv(argv[0], argv.data());
        // Reached only when execv fails; the child then ends with status 127.
        _exit(127);
    }
    return pid;
}

// Reads what is there on fd until a line ends or the limit passes.
std::string ReadLine(int fd, int limitMs) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    // Reads one byte at a time so nothing past the newline is taken; poll waits 100 ms per round
    // so the deadline is checked even when no output comes, and end of file or an error stops at
    // once with what was read.
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, 100) <= 0) {
            continue;
        }
        char c = 0;
        if (read(fd, &c, 1) != 1) {
            break;
        }
        line.push_back(c);
    }
    if (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    return line;
}

int WaitForExit(pid_t pid, int limitMs) {
    // Checks every 20 ms without blocking, 3000 rounds for 60000 ms; a normal exit gives its exit
    // code and death by a signal gives -1.
    for (int waited = 0; waited < limitMs; waited += 20) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // After the limit the child is killed and reaped, so no process is left behind.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

}  // namespace

CollectorRun RunCollector(const std::vector<std::string>& arguments) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe");
    }
    const pid_t pid = Spawn(arguments, fds[1]);
    // Closing the parent's write end lets read return 0 once the collector has exited and closed
    // its stdout.
    close(fds[1]);
    CollectorRun run;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
        run.output.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    run.exitStatus = WaitForExit(pid, kStopLimitMs);
    return run;
}

CollectorProcess::CollectorProcess(const std::filesystem::path& dataFolder,
                                   const std::vector<std::string>& extraArguments) {
    // Port 0 lets the system choose a free port, which the collector reports in its first line.
    std::vector<std::string> arguments{"--port", "0", "--data", dataFolder.string()};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe");
    }
    pid_ = Spawn(arguments, fds[1]);
    close(fds[1]);
    firstLine_ = ReadLine(fds[0], kStartLimitMs);
    close(fds[0]);
    const std::string prefix = "listening on ";
    if (firstLine_.rfind(prefix, 0) != 0) {
        // A constructor that throws never runs the destructor, so the child is stopped here.
        Stop();
        throw std::runtime_error("the collector did not start: " + firstLine_);
    }
    url_ = firstLine_.substr(prefix.size());
    const auto hostStart = url_.find("://") + 3;
    const auto colon = url_.find(':', hostStart);
    port_ = std::stoi(url_.substr(colon + 1));
}

CollectorProcess::~CollectorProcess() {
    Stop();
}

std::string CollectorProcess::Origin() const {
    const auto pathStart = url_.find('/', url_.find("://") + 3);
    return url_.substr(0, pathStart);
}

int CollectorProcess::Stop() {
    if (pid_ <= 0) {
        return -1;
    }
    // A collector that exits by itself on SIGTERM gives 0, which the tests expect.
    kill(pid_, SIGTERM);
    const int status = WaitForExit(pid_, kStopLimitMs);
    pid_ = -1;
    return status;
}

}  // namespace nvse::test
