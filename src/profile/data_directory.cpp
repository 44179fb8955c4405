/*
 * Maps data-folder kind names to kinds, and kinds to folder paths built under the user's state
 * folder. ParseDataDirectoryKind walks the kind-name table using an ASCII case-insensitive
 * compare. DataDirectoryFolder builds each path through CommonFolder, FlavorIndependentFolder and
 * Below, so an unknown state folder makes every derived path empty rather than relative.
 * LoggingFolder checks the redirection switches first, then the loaded location, then falls back
 * to a fixed folder under the state folder.
 */
#include "profile/data_directory.h"

#include "platform/files/paths.h"
#include "profile/redirection_switches.h"

namespace Orvane::Utilities {
namespace {

struct KindName {
    const char* name;
    DataDirectoryKind kind;
};

// ParseDataDirectoryKind scans this table in order and returns the first name equal to the input
// ignoring case, so the names must stay distinct ignoring case.
constexpr KindName kKindNames[] = {
    {"ApplicationVersionIndependentCommonDataDirectory",
     DataDirectoryKind::kApplicationVersionIndependentCommon},
    {"ApplicationFlavorIndependentCommonDataDirectory",
     DataDirectoryKind::kApplicationFlavorIndependentCommon},
    {"ApplicationCommonDataDirectory", DataDirectoryKind::kApplicationCommon},
    {"PayrollCommonDataDirectory", DataDirectoryKind::kPayrollCommon},
    {"PayrollFormsCommonDataDirectory", DataDirectoryKind::kPayrollFormsCommon},
    {"PayrollSetupCommonDataDirectory", DataDirectoryKind::kPayrollSetupCommon},
    {"DeveloperDataDirectory", DataDirectoryKind::kDeveloper},
    {"UserDefinedDirectory", DataDirectoryKind::kUserDefined},
    {"LoggingDataDirectory", DataDirectoryKind::kLogging},
};

// Only 'A' to 'Z' are folded, so bytes above 0x7F must match exactly. Strings of different lengths
// fail before any byte is compared.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// Empty when the platform reports no state folder. Callers test for that, directly or through
// Below, so no path is ever built from "/" alone.
std::string CommonFolder() {
    const std::string state = nvse::platform::UserStateFolder();
    return state.empty() ? std::string() : state + "/";
}

// Product name and version are joined by one space only when both are present. Product "P" with
// version "3.0" gives "P 3.0/", version "3.0" alone gives "3.0/", and both empty leave the fixed
// subfolder with no product folder.
std::string FlavorIndependentFolder(const PersistentDataLocation& location) {
    const std::string common = CommonFolder();
    if (common.empty()) {
        return {};
    }
    std::string name = location.productName;
    if (!location.version.empty()) {
        name += name.empty() ? location.version : " " + location.version;
    }
    return common + "Orvane/" + (name.empty() ? "" : name + "/");
}

// Keeps an unknown base folder empty, so the result is never just the relative suffix.
std::string Below(const std::string& folder, const char* relative) {
    return folder.empty() ? folder : folder + relative;
}

}  // namespace

// Release mode wins only when a developer folder is also set. Otherwise the location loaded for
// the process decides, and if none is loaded the fixed folder under the state folder is used.
std::string LoggingFolder() {
    const RedirectionSwitches& switches = GetRedirectionSwitches();
    if (switches.dataDirectoryReleaseMode && !switches.developerDataDirectory.empty()) {
        return switches.developerDataDirectory + "LOG/";
    }
    const PersistentDataLocation& loaded = LoadedDataLocation();
    if (loaded.isSet) {
        return Below(FlavorIndependentFolder(loaded), "Logs/");
    }
    return Below(CommonFolder(), "Orvane/SendError/");
}

// Unknown or empty names give nullopt.
std::optional<DataDirectoryKind> ParseDataDirectoryKind(std::string_view name) {
    for (const KindName& entry : kKindNames) {
        if (SameIgnoringCase(name, entry.name)) {
            return entry.kind;
        }
    }
    return std::nullopt;
}

// The three payroll kinds lie below FlavorIndependentFolder, so they all become empty when it is.
// The flavor-independent and application kinds share that one folder. kDeveloper and kLogging
// ignore location.
std::string DataDirectoryFolder(DataDirectoryKind kind, const PersistentDataLocation& location) {
    switch (kind) {
        case DataDirectoryKind::kApplicationVersionIndependentCommon:
            return Below(CommonFolder(), "Orvane/Norvik/");
        case DataDirectoryKind::kApplicationFlavorIndependentCommon:
        case DataDirectoryKind::kApplicationCommon:
            return FlavorIndependentFolder(location);
        case DataDirectoryKind::kPayrollCommon:
            return Below(FlavorIndependentFolder(location), "components/payroll/");
        case DataDirectoryKind::kPayrollFormsCommon:
            return Below(FlavorIndependentFolder(location), "components/payroll/TaxForms/");
        case DataDirectoryKind::kPayrollSetupCommon:
            return Below(FlavorIndependentFolder(location), "components/payroll/Setup/");
        case DataDirectoryKind::kDeveloper:
            return GetRedirectionSwitches().developerDataDirectory;
        case DataDirectoryKind::kLogging:
            return LoggingFolder();
        case DataDirectoryKind::kUserDefined:
            return {};
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return {};
}

}  // namespace Orvane::Utilities
