// The host product's file table: which of its profile files live in which data folder and
// which repository keeps their values. The host installs it as SettingsFileTable.ini beside its
// executable:
//
//   [Files]
//   PREFS.INI = ApplicationCommonDataDirectory, main
//   [Repositories]
//   main = ApplicationCommonDataDirectory, MainRepository.xml
//
// A file's repository is "main", "profile", "payroll" or "ini" (kept as an INI file always).
#ifndef NVSE_PROFILE_FILE_TABLE_H_
#define NVSE_PROFILE_FILE_TABLE_H_

#include <array>
#include <map>
#include <string>
#include <string_view>

#include "profile/data_directory.h"

namespace Orvane::Utilities {

enum class RepositoryChoice { kMain = 0, kProfile = 1, kPayroll = 2, kIniFile = 3 };
inline constexpr std::size_t kRepositoryCount = 3;

struct FileTableEntry {
    std::string fileName;  // as the table (or the first caller) spells it, for the file on disk
    DataDirectoryKind kind = DataDirectoryKind::kApplicationCommon;
    RepositoryChoice repository = RepositoryChoice::kMain;
};

struct RepositoryPlace {
    DataDirectoryKind kind = DataDirectoryKind::kApplicationCommon;
    std::string fileName;
};

struct FileTable {
    // Upper-case file name (name and extension) -> entry.
    std::map<std::string, FileTableEntry> files;
    std::array<RepositoryPlace, kRepositoryCount> repositories;
};

inline constexpr const char* kFileTableName = "SettingsFileTable.ini";

// The table in path; the default repository places and no files when there is none. Lines
// that name no known kind or repository are skipped.
FileTable ReadFileTable(const std::string& path);

// The table beside the host executable.
FileTable ReadHostFileTable();

// The entry a name gets when it is not in the table: ".BID" files live in the application
// folder with the main repository, ".PSM" files in the payroll folder with the payroll
// repository. False for any other name.
bool EntryForUnlistedName(std::string_view fileName, FileTableEntry* entry);

// The name and extension of a file argument in upper case (the table's key).
std::string FileTableKey(std::string_view file);
// The name and extension of a file argument as written.
std::string FileNamePart(std::string_view file);

}  // namespace Orvane::Utilities

#endif  // NVSE_PROFILE_FILE_TABLE_H_
