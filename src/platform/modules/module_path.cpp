#include "platform/modules/module_path.h"

#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace nvse::platform {
namespace {

#ifdef NVSE_TEST_HOOKS
std::string& FolderOverride() {
    static std::string folder;
    return folder;
}
#endif

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    return path.substr(0, slash + 1);
}

std::string ReadLink(const char* path) {
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t length = readlink(path, buffer.data(), buffer.size() - 1);
    if (length <= 0) {
        return {};
    }
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

std::string RealPath(const char* path) {
    std::unique_ptr<char, decltype(&free)> resolved(realpath(path, nullptr), &free);
    if (!resolved) {
        return path;
    }
    return resolved.get();
}

// The file of the module that contains this function. The main program's link map entry has
// an empty name; its file is /proc/self/exe.
std::string ModuleFilePath() {
    Dl_info info{};
    link_map* map = nullptr;
    void* self = reinterpret_cast<void*>(&ModuleFilePath);
    if (dladdr1(self, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) {
        return {};
    }
    if (map == nullptr || map->l_name == nullptr || map->l_name[0] == '\0') {
        return ReadLink("/proc/self/exe");
    }
    return RealPath(map->l_name);
}

}  // namespace

std::string RunningModuleFolder() {
#ifdef NVSE_TEST_HOOKS
    if (!FolderOverride().empty()) {
        return FolderOverride();
    }
#endif
    return FolderOf(ModuleFilePath());
}

#ifdef NVSE_TEST_HOOKS
void SetRunningModuleFolderForTesting(const std::string& folder) {
    FolderOverride() = folder;
}
#endif

}  // namespace nvse::platform
