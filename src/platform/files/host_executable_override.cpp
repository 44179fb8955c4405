#include "platform/files/host_executable_override.h"

#include "platform/files/paths.h"

namespace nvse::platform {

#ifdef NVSE_TEST_HOOKS
namespace {

std::string& PathOverride() {
    static std::string path;
    return path;
}

}  // namespace

void SetHostExecutablePathForTesting(const std::string& path) {
    PathOverride() = path;
}

std::string EffectiveHostExecutablePath() {
    if (!PathOverride().empty()) {
        return PathOverride();
    }
    return HostExecutablePath();
}
#else
std::string EffectiveHostExecutablePath() {
    return HostExecutablePath();
}
#endif

}  // namespace nvse::platform
