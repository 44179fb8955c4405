// "Where is the host executable" as the library asks it. Test builds can replace the answer, so
// that tests place the files that lie beside the executable (SendError.ini) in a temporary
// folder.
#ifndef NVSE_PLATFORM_FILES_HOST_EXECUTABLE_OVERRIDE_H_
#define NVSE_PLATFORM_FILES_HOST_EXECUTABLE_OVERRIDE_H_

#include <string>

namespace nvse::platform {

#ifdef NVSE_TEST_HOOKS
// Test builds only: makes EffectiveHostExecutablePath() answer path; an empty path restores
// the real one.
void SetHostExecutablePathForTesting(const std::string& path);
#endif

// The crash reporter acts for a crashed process: its executable stands for the host's (where
// SendError.ini is looked up, what the report files are named after).
void ActForHostExecutable(const std::string& path);

// HostExecutablePath(), or the executable the process acts for, or in test builds the path set
// for testing when there is one.
std::string EffectiveHostExecutablePath();

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_FILES_HOST_EXECUTABLE_OVERRIDE_H_
