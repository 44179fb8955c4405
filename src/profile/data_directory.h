// The host product's data folders, by kind, and where each lies on this system.
#ifndef NVSE_PROFILE_DATA_DIRECTORY_H_
#define NVSE_PROFILE_DATA_DIRECTORY_H_

#include <optional>
#include <string>
#include <string_view>

#include "profile/data_location.h"

namespace Orvane::Utilities {

enum class DataDirectoryKind {
    kApplicationVersionIndependentCommon,
    kApplicationFlavorIndependentCommon,
    kApplicationCommon,
    kPayrollCommon,
    kPayrollFormsCommon,
    kPayrollSetupCommon,
    kDeveloper,
    kUserDefined,
    kLogging,
};

// The kind a name stands for ("ApplicationCommonDataDirectory", ...; case does not matter).
std::optional<DataDirectoryKind> ParseDataDirectoryKind(std::string_view name);

// The folder of a kind, ending in "/"; empty when it cannot be known (no state folder, no
// development tree) and for kUserDefined, whose files are named whole by the caller.
// "common" is the user's state folder (<state>/): the version-independent folder is
// <state>/Orvane/Norvik/, the application folder <state>/Orvane/<product> <version>/ (either
// part may be missing), the payroll folders lie below it in components/payroll/.
std::string DataDirectoryFolder(DataDirectoryKind kind, const PersistentDataLocation& location);

// The folder of the trace file (kLogging), ending in "/": "LOG/" under the developer data folder
// when "DataDirectoryReleaseMode" is on inside a development tree; else, once UtilProfileLoad
// made a location, "Logs/" in that location's application folder; else the user's state folder
// <state>/Orvane/SendError/ (the same folder that holds the exchange logs). A location learnt
// from the host does not move it. Empty when the folder cannot be known.
std::string LoggingFolder();

}  // namespace Orvane::Utilities

#endif  // NVSE_PROFILE_DATA_DIRECTORY_H_
