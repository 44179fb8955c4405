// The settings library's own switches, kept in section "debugging" of FileLocations.ini in the
// folder of the running module. They are read once per process.
#ifndef NVSE_PROFILE_REDIRECTION_SWITCHES_H_
#define NVSE_PROFILE_REDIRECTION_SWITCHES_H_

#include <string>

namespace Orvane::Utilities {

struct RedirectionSwitches {
    bool dataDirectoryReleaseMode = false;  // "DataDirectoryReleaseMode": use the developer tree
    bool iniLegacyMode = false;             // "IniLegacyMode": listed files stay INI files
    bool isIniLogOn = false;                // "IsIniLogOn": write IniShimLogger.txt
    std::string developerDataDirectory;     // empty outside a development layout
};

// The switches, read on the first call and kept for the life of the process. A switch is on
// exactly when its value is the text "1".
const RedirectionSwitches& GetRedirectionSwitches();

#ifdef NVSE_TEST_HOOKS
// Test builds only: forgets the switches so that the next call reads them again.
void ResetRedirectionSwitchesForTesting();
#endif

// Where FileLocations.ini is looked up for a module in moduleFolder (ending in "/"): beside
// the module, or, when the module lies below a "/NVEXE/" level of a development tree, at the
// same place below the tree's "/NVDATA/" level.
std::string FileLocationsIniPath(const std::string& moduleFolder);

// The development tree's data folder: moduleFolder cut before its last "/NVEXE/" level,
// followed by "/NVDATA/"; empty when the folder has no such level.
std::string DeveloperDataDirectory(const std::string& moduleFolder);

}  // namespace Orvane::Utilities

#endif  // NVSE_PROFILE_REDIRECTION_SWITCHES_H_
