/*
 * Answers the host executable path from up to three sources, in order: the test override, the path
 * acted for, then the real path. An empty string means a source is not set.
 */
#include "platform/files/host_executable_override.h"

#include "platform/files/paths.h"

namespace nvse::platform {
namespace {

// Built on first use, so a call made during static initialisation still finds it constructed.
std::string& ActingFor() {
    static std::string path;
    return path;
}

#ifdef NVSE_TEST_HOOKS
std::string& PathOverride() {
    static std::string path;
    return path;
}
#endif

}  // namespace

void ActForHostExecutable(const std::string& path) {
    ActingFor() = path;
}

#ifdef NVSE_TEST_HOOKS
void SetHostExecutablePathForTesting(const std::string& path) {
    PathOverride() = path;
}
#endif

std::string EffectiveHostExecutablePath() {
#ifdef NVSE_TEST_HOOKS
    if (!PathOverride().empty()) {
        return PathOverride();
    }
#endif
    // A crash reporter's acting path wins over its own executable.
    if (!ActingFor().empty()) {
        return ActingFor();
    }
    return HostExecutablePath();
}

}  // namespace nvse::platform
