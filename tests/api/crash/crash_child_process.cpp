/*
 * Forks and execs the crash host with its working directory in the given folder and its standard
 * output in a file there. It polls the child until it ends or the bound passes, kills it at the
 * bound, then gathers its output and the names of core files in that folder. ReadRecords splits
 * the file the child's callback appends to into one map per crash.
 */
#include "crash_child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace nvse::test {

ChildEnd RunCrashingChild(const ChildRun& run) {
    ChildEnd end;
    const std::filesystem::path outputPath = run.folder / "child-output.txt";
    // execv takes non-const char*, so argv points into these strings, which must live until the
    // exec.
    std::vector<std::string> arguments{run.program.string()};
    arguments.insert(arguments.end(), run.arguments.begin(), run.arguments.end());
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // Exit 126 for a bad folder and 127 for a failed exec, so a test sees WIFEXITED with a
        // status of its own rather than a crash signal.
        if (chdir(run.folder.c_str()) != 0) {
            _exit(126);
        }
        const int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Only standard output goes to the file; standard error stays the parent's.
        dup2(output, 1);
        // A sanitized host keeps its fatal signals for the crash hook (the sanitizer's own
        // handlers would report and exit instead) and reports no leaks at a crash.
        setenv("ASAN_OPTIONS",
               "handle_segv=0:handle_sigbus=0:handle_sigill=0:handle_sigfpe=0:handle_abort=0:"
               "allow_user_segv_handler=1:detect_leaks=0",
               1);
        setenv("UBSAN_OPTIONS", "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0", 1);
        // Applied after the sanitizer settings, so a test can override or remove those too.
        for (const auto& [name, value] : run.environment) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    // Polls every 10 ms with WNOHANG; past the deadline the child gets SIGKILL and a blocking
    // wait, so ended stays false and status holds the kill.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(run.boundSeconds);
    for (;;) {
        if (waitpid(pid, &end.status, WNOHANG) == pid) {
            end.ended = true;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &end.status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(outputPath);
    std::stringstream text;
    text << in.rdbuf();
    end.output = text.str();
    // rfind at position 0 is a prefix test: "core" and "core.1234" match, "my-core" does not.
    for (const auto& entry : std::filesystem::directory_iterator(run.folder)) {
        if (entry.path().filename().string().rfind("core", 0) == 0) {
            end.coreFiles.push_back(entry.path().filename().string());
        }
    }
    return end;
}

// Lines before the first "code" still get a map. A missing file gives an empty vector.
std::vector<std::map<std::string, std::string>> ReadRecords(const std::filesystem::path& file) {
    std::vector<std::map<std::string, std::string>> records;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        // Only the first space splits, so "name a b" gives value "a b". A line with no space is
        // all name, with value "".
        const auto space = line.find(' ');
        const std::string name = line.substr(0, space);
        const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        if (name == "code" || records.empty()) {
            records.emplace_back();
        }
        records.back()[name] = value;
    }
    return records;
}

}  // namespace nvse::test
