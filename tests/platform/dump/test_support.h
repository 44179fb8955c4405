// Helpers of the dump tests: temporary folders, running the program that dumps itself and the
// crash tools, and reading an ELF file's build ID.
#ifndef NVSE_TESTS_PLATFORM_DUMP_TEST_SUPPORT_H_
#define NVSE_TESTS_PLATFORM_DUMP_TEST_SUPPORT_H_

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/dump/minidump_writer.h"
#include "support/temp_folder.h"

namespace nvse::test {

struct CommandResult {
    int exitCode = -1;
    std::string output;  // stdout and stderr
};
CommandResult RunCommand(const std::string& command);
// Quotes a text for the shell.
std::string Quoted(const std::string& text);

// What the program that dumps itself printed.
struct TargetRun {
    int exitCode = -1;
    std::map<std::string, std::string> values;  // key=value lines
    std::vector<std::string> missing;           // missing=... lines
    std::string output;
    std::uint64_t Address(const std::string& key) const;
};
// Runs nvse_dump_target <mode> <dumpPath> <options>, with extra environment assignments.
TargetRun RunDumpTarget(const std::string& mode, const std::string& dumpPath,
                        const std::string& options = "", const std::string& environment = "");
std::string DumpTargetPath();

// nvse_dump_target in crash-wait mode, started by this process: crashed on purpose and
// waiting in its signal handler (having let this process trace it) until this object ends,
// which kills it.
class WaitingCrash {
  public:
    // Starts the program and waits (at most 30 s) until it says it is waiting.
    WaitingCrash();
    ~WaitingCrash();
    WaitingCrash(const WaitingCrash&) = delete;
    WaitingCrash& operator=(const WaitingCrash&) = delete;

    bool IsWaiting() const { return waiting_; }
    pid_t Pid() const { return pid_; }
    // What it printed ("crashed_tid", "context", "si_code", "fault_address", the markers).
    const TargetRun& Output() const { return run_; }
    // The options a crash reporter gives the writer for this crash.
    platform::ProcessDumpOptions DumpOptions() const;

  private:
    pid_t pid_ = -1;
    int output_ = -1;
    bool waiting_ = false;
    TargetRun run_;
};

// The crash tools; empty (with a message for the failure in *why) when they are missing.
std::string LldbPath(std::string* why);
std::string BreakpadToolPath(const std::string& name, std::string* why);

// The NT_GNU_BUILD_ID note of an ELF file (from its note sections); empty when none.
std::vector<std::uint8_t> BuildIdOfFile(const std::string& path);

}  // namespace nvse::test

#endif  // NVSE_TESTS_PLATFORM_DUMP_TEST_SUPPORT_H_
