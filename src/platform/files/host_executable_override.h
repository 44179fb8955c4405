// A replaceable answer to "where is the host executable", so that tests can place the files
// that lie beside the executable (SendError.ini) in a temporary folder.
#ifndef NVSE_PLATFORM_FILES_HOST_EXECUTABLE_OVERRIDE_H_
#define NVSE_PLATFORM_FILES_HOST_EXECUTABLE_OVERRIDE_H_

#include <string>

namespace nvse::platform {

// Makes EffectiveHostExecutablePath() answer path; an empty path restores the real one.
void SetHostExecutablePathForTesting(const std::string& path);

// The path set for testing when there is one, else HostExecutablePath().
std::string EffectiveHostExecutablePath();

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_FILES_HOST_EXECUTABLE_OVERRIDE_H_
