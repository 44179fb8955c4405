/*
 * Supports the dump tests by running shell commands and the dump target program, turning the
 * target's key=value lines into a TargetRun, and reading the GNU build ID from an ELF file's note
 * sections. RunDumpTarget and WaitingCrash both pass the target's printed text through
 * ParseTargetOutput, so keys such as crashed_tid and context reach TargetRun::Address as
 * hexadecimal text. WaitingCrash spawns the target in crash-wait mode and reads its stdout until
 * the waiting marker appears. It keeps the process alive until destruction, when the process is
 * killed and reaped, so DumpOptions is only meaningful while the object lives. LldbPath and
 * BreakpadToolPath report through *why when a tool cannot be found.
 */
#include "test_support.h"

#include <elf.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace nvse::test {

// Wraps the text in single quotes and turns each embedded quote into '\'' (close, escaped quote,
// reopen), so the shell sees one literal word; for example it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Appends 2>&1 so output holds stderr merged with stdout. If popen fails, the result keeps
// exitCode -1 and empty output; a command that ends by a signal also gives -1.
CommandResult RunCommand(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    std::array<char, 4096> buffer;
    std::size_t got;
    // Reads until fread returns 0 at end of file or on error, appending only the bytes actually
    // read.
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        result.output.append(buffer.data(), got);
    }
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Parses the value as hexadecimal, with or without a 0x prefix; a missing key or text that is not
// hex gives 0, so a caller cannot tell absence from a real zero.
std::uint64_t TargetRun::Address(const std::string& key) const {
    auto found = values.find(key);
    return found == values.end() ? 0 : std::strtoull(found->second.c_str(), nullptr, 16);
}

std::string DumpTargetPath() {
    return NVSE_DUMP_TARGET;
}

namespace {

// Splits output on '\n' and files each line that has an '=' under the text before its first '='.
// Lines keyed missing accumulate in order in run->missing; for other keys a later duplicate
// overwrites an earlier one in run->values. Lines without '=' are ignored, and a last line without
// a break is still parsed.
void ParseTargetOutput(const std::string& output, TargetRun* run) {
    // Clears earlier results so the same TargetRun can be refilled from scratch.
    run->output = output;
    run->values.clear();
    run->missing.clear();
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        end = end == std::string::npos ? output.size() : end;
        const std::string line = output.substr(start, end - start);
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos) {
            const std::string key = line.substr(0, equals);
            if (key == "missing") {
                run->missing.push_back(line.substr(equals + 1));
            } else {
                run->values[key] = line.substr(equals + 1);
            }
        }
        // Steps past the break; when end was set to output.size() this ends the loop.
        start = end + 1;
    }
}

}  // namespace

// Builds env <environment> '<target>' <mode> '<dumpPath>' <options>; only the two paths are
// quoted, so environment and options are split into words by the shell as given. An empty
// environment leaves a bare env, which runs the program unchanged.
TargetRun RunDumpTarget(const std::string& mode, const std::string& dumpPath,
                        const std::string& options, const std::string& environment) {
    const CommandResult command = RunCommand("env " + environment + " " + Quoted(DumpTargetPath()) +
                                             " " + mode + " " + Quoted(dumpPath) + " " + options);
    TargetRun run;
    run.exitCode = command.exitCode;
    ParseTargetOutput(command.output, &run);
    return run;
}

// Both pipe ends are close-on-exec; the dup2 file action gives the child a copy on stdout that
// survives exec, so only the child's stdout reaches the write end. If pipe2 fails the object keeps
// pid_ -1, output_ -1 and IsWaiting false.
WaitingCrash::WaitingCrash() {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    const std::string program = DumpTargetPath();
    char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("crash-wait"),
                          const_cast<char*>("/dev/null"), nullptr};
    // On spawn failure pid_ is forced to -1 so the wait loop and the destructor skip the child.
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) {
        pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // Closes this process's copy of the write end so read returns 0 once the child's stdout
    // closes, instead of blocking forever.
    close(pipeEnds[1]);
    output_ = pipeEnds[0];
    std::string text;
    // Waits for "\nwaiting\n", so the marker needs a line before it. Only poll timeouts count: 300
    // of 100 ms each allow about 30 s without output. End of file or a read error stops the loop
    // early.
    for (int waited = 0;
         pid_ > 0 && waited < 300 && text.find("\nwaiting\n") == std::string::npos;) {
        struct pollfd wait = {output_, POLLIN, 0};
        if (poll(&wait, 1, 100) <= 0) {
            ++waited;
            continue;
        }
        char buffer[1024];
        const ssize_t got = read(output_, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    // waiting_ is set only if the marker was seen; whatever was read, markers included, is parsed
    // into run_ either way.
    waiting_ = text.find("\nwaiting\n") != std::string::npos;
    ParseTargetOutput(text, &run_);
}

// Kills the child with SIGKILL and waits for it so no zombie remains, then closes the pipe.
WaitingCrash::~WaitingCrash() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    if (output_ >= 0) {
        close(output_);
    }
}

// Builds writer options from values the target printed, crashed_tid, context, si_code and
// fault_address, each read as hex by Address, so a key the target did not print becomes 0. The
// exception is given as SIGSEGV with two parameters: 1, then the fault address.
platform::ProcessDumpOptions WaitingCrash::DumpOptions() const {
    platform::ProcessDumpOptions options;
    options.pid = pid_;
    options.crashingThread = static_cast<pid_t>(run_.Address("crashed_tid"));
    options.contextAddress = run_.Address("context");
    options.exception.code = 0xC0000005;
    options.exception.signalNumber = SIGSEGV;
    options.exception.signalCode = static_cast<int>(run_.Address("si_code"));
    options.exception.parameterCount = 2;
    options.exception.parameters[0] = 1;  // a write
    options.exception.parameters[1] = run_.Address("fault_address");
    return options;
}

// Asks the shell for lldb's location and keeps only the first output line; a nonzero exit or an
// empty first line sets *why and returns an empty string.
std::string LldbPath(std::string* why) {
    const CommandResult found = RunCommand("command -v lldb");
    std::string path = found.output.substr(0, found.output.find('\n'));
    if (found.exitCode != 0 || path.empty()) {
        *why = "lldb is not installed (Debian package lldb); the dump tests need it";
        return {};
    }
    return path;
}

// Looks for the tool at a fixed linux-x64 package path under NVSE_DUMP_TOOLS_DIR and requires it
// to be executable (access with X_OK); otherwise *why names the missing path and the log to read.
std::string BreakpadToolPath(const std::string& name, std::string* why) {
    const std::string path =
        std::string(NVSE_DUMP_TOOLS_DIR) + "/node_modules/minidump/bin/linux-x64/" + name;
    if (access(path.c_str(), X_OK) != 0) {
        *why = "Breakpad's " + name + " is missing at " + path +
               ": the build installs it with tests/platform/dump/fetch_tools.sh (npm ci of the "
               "npm package minidump, needs npm); see " NVSE_DUMP_TOOLS_DIR "/npm.log";
        return {};
    }
    return path;
}

// Reads the whole file and walks its 64-bit ELF section headers, searching only SHT_NOTE sections
// that lie wholly inside the file. A file shorter than the ELF header, or a header table that runs
// past the end, gives an empty result.
std::vector<std::uint8_t> BuildIdOfFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    Elf64_Ehdr header;
    if (bytes.size() < sizeof header) {
        return {};
    }
    std::memcpy(&header, bytes.data(), sizeof header);
    for (int i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section;
        const std::size_t at = header.e_shoff + static_cast<std::size_t>(i) * sizeof section;
        if (at + sizeof section > bytes.size()) {
            return {};
        }
        std::memcpy(&section, bytes.data() + at, sizeof section);
        if (section.sh_type != SHT_NOTE || section.sh_offset + section.sh_size > bytes.size()) {
            continue;
        }
        std::size_t offset = section.sh_offset;
        const std::size_t end = section.sh_offset + section.sh_size;
        while (offset + sizeof(Elf64_Nhdr) <= end) {
            Elf64_Nhdr note;
            std::memcpy(&note, bytes.data() + offset, sizeof note);
            const std::size_t name = offset + sizeof note;
            // Names and descriptors are each padded to a multiple of 4: a name of size 4 ("GNU"
            // plus its zero) needs no padding, so the descriptor starts 12 + 4 = 16 bytes after
            // the note.
            const std::size_t desc = name + ((note.n_namesz + 3) & ~3u);
            // A note whose descriptor would overrun its section ends the search of that section.
            if (desc + note.n_descsz > end) {
                break;
            }
            // Only a build ID note named "GNU" counts; its descriptor bytes are returned as the
            // ID.
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 &&
                std::memcmp(bytes.data() + name, "GNU", 4) == 0) {
                return {bytes.begin() + static_cast<std::ptrdiff_t>(desc),
                        bytes.begin() + static_cast<std::ptrdiff_t>(desc + note.n_descsz)};
            }
            // Moves past the padded descriptor to the next note; for example a 20-byte descriptor
            // needs no padding, while a 10-byte one takes 12.
            offset = desc + ((note.n_descsz + 3) & ~3u);
        }
    }
    return {};
}

}  // namespace nvse::test
