// Helpers of the dump tests: temporary folders, running the program that dumps itself and the
// crash tools, and reading an ELF file's build ID.
#ifndef NVSE_TESTS_PLATFORM_DUMP_TEST_SUPPORT_H_
#define NVSE_TESTS_PLATFORM_DUMP_TEST_SUPPORT_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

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

// The crash tools; empty (with a message for the failure in *why) when they are missing.
std::string LldbPath(std::string* why);
std::string BreakpadToolPath(const std::string& name, std::string* why);

// The NT_GNU_BUILD_ID note of an ELF file (from its note sections); empty when none.
std::vector<std::uint8_t> BuildIdOfFile(const std::string& path);

}  // namespace nvse::test

#endif  // NVSE_TESTS_PLATFORM_DUMP_TEST_SUPPORT_H_
