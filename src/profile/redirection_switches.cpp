/*
 * Reads three on/off switches from FileLocations.ini and works out the development tree's data
 * folder, once per process. GetRedirectionSwitches fills a function-local cache on its first call
 * and returns a reference to it afterwards. When the running module's folder is unknown, every
 * switch stays off and the developer folder stays empty. Both paths are derived from the module
 * folder by its last "/NVEXE/" level.
 */
#include "profile/redirection_switches.h"

#include <cstring>
#include <optional>

#include "platform/ini/ini_file.h"
#include "platform/modules/module_path.h"

namespace Orvane::Utilities {
namespace {

constexpr const char* kFileLocationsIni = "FileLocations.ini";
constexpr const char* kSwitchSection = "debugging";
constexpr const char* kExeLevel = "/NVEXE/";
constexpr const char* kDataLevel = "/NVDATA/";
// Large enough for "1" and for telling it apart from longer texts that start with "1".
constexpr std::uint32_t kSwitchBuffer = 10;

std::optional<RedirectionSwitches>& CachedSwitches() {
    static std::optional<RedirectionSwitches> switches;
    return switches;
}

// Read through the INI engine directly: these switches are never redirected themselves.
bool ReadSwitch(const std::string& iniPath, const char* name) {
    // A missing key leaves the empty default. A longer value is cut to nine characters but still
    // has more than one, so only exactly "1" turns a switch on.
    char value[kSwitchBuffer] = {};
    nvse::platform::IniGetString(kSwitchSection, name, "", value, kSwitchBuffer, iniPath.c_str());
    return std::strcmp(value, "1") == 0;
}

RedirectionSwitches ReadSwitches() {
    RedirectionSwitches switches;
    const std::string moduleFolder = nvse::platform::RunningModuleFolder();
    if (moduleFolder.empty()) {
        return switches;
    }
    const std::string iniPath = FileLocationsIniPath(moduleFolder);
    switches.dataDirectoryReleaseMode = ReadSwitch(iniPath, "DataDirectoryReleaseMode");
    switches.iniLegacyMode = ReadSwitch(iniPath, "IniLegacyMode");
    switches.isIniLogOn = ReadSwitch(iniPath, "IsIniLogOn");
    switches.developerDataDirectory = DeveloperDataDirectory(moduleFolder);
    return switches;
}

}  // namespace

const RedirectionSwitches& GetRedirectionSwitches() {
    auto& cached = CachedSwitches();
    if (!cached) {
        // The returned reference lives as long as the static optional; only the test hook empties
        // it.
        cached = ReadSwitches();
    }
    return *cached;
}

#ifdef NVSE_TEST_HOOKS
void ResetRedirectionSwitchesForTesting() {
    CachedSwitches().reset();
}
#endif

std::string FileLocationsIniPath(const std::string& moduleFolder) {
    // The last level is used. For example, "/a/NVEXE/b/NVEXE/c/" gives
    // "/a/NVEXE/b/NVDATA/c/FileLocations.ini".
    const auto level = moduleFolder.rfind(kExeLevel);
    if (level == std::string::npos) {
        return moduleFolder + kFileLocationsIni;
    }
    std::string folder = moduleFolder;
    folder.replace(level, std::strlen(kExeLevel), kDataLevel);
    return folder + kFileLocationsIni;
}

std::string DeveloperDataDirectory(const std::string& moduleFolder) {
    const auto level = moduleFolder.rfind(kExeLevel);
    if (level == std::string::npos) {
        return {};
    }
    // For example, "/a/NVEXE/b/" gives "/a/NVDATA/".
    return moduleFolder.substr(0, level) + kDataLevel;
}

}  // namespace Orvane::Utilities
