// What the dump tests share: shell commands and their output, one entry of a payload archive,
// and Breakpad's tools (from the npm minidump package) with the symbol files they read.
#ifndef NVSE_TESTS_CRASH_CRASH_TEST_TOOLS_H_
#define NVSE_TESTS_CRASH_CRASH_TEST_TOOLS_H_

#include <filesystem>
#include <string>

#include "support/shell_command.h"

namespace nvse::test {

// Copies one entry of a zip archive to a file; false when it is not there.
bool ExtractEntry(const std::filesystem::path& archive, const char* name,
                  const std::filesystem::path& to);
// A program of Breakpad's tools.
std::string ToolPath(const std::string& name);
// Writes the Breakpad symbol file of binary into folder (folder/<name>/<id>/<name>.sym); false
// when dump_syms gives none.
bool AddBreakpadSymbols(const std::filesystem::path& binary, const std::filesystem::path& folder);

}  // namespace nvse::test

#endif  // NVSE_TESTS_CRASH_CRASH_TEST_TOOLS_H_
