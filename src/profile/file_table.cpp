/*
 * Reads the settings file table through the INI engine into a FileTable, and supplies fallback
 * entries for names the table leaves out. ReadFileTable first fills every repository slot with its
 * default place. It then lets [Repositories] lines override slots and [Files] lines add entries
 * keyed by upper-cased file name. KeysOf lists each section's keys, and ReadPair splits each value
 * into a kind and a trimmed second part. ReadHostFileTable reads the table that sits beside the
 * effective host executable.
 */
#include "profile/file_table.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/files/host_executable_override.h"
#include "platform/files/paths.h"
#include "platform/ini/ini_file.h"

namespace Orvane::Utilities {
namespace {

constexpr const char* kFilesSection = "Files";
constexpr const char* kRepositoriesSection = "Repositories";
constexpr const char* kRepositoryNames[] = {"main", "profile", "payroll", "ini"};
// Holds kRepositoryCount entries, indexed by RepositoryChoice. kIniFile has a name in
// kRepositoryNames but no slot here.
constexpr const char* kDefaultRepositoryFiles[kRepositoryCount] = {
    "MainRepository.xml", "ProfileRepository.xml", "PayrollRepository.xml"};
// A table line is short; a longer one is no table line.
constexpr std::uint32_t kValueBuffer = 1024;

// Trims only spaces and tabs; an all-blank string yields an empty result.
std::string Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

std::string UpperCase(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    });
    return upper;
}

// The index into kRepositoryNames is returned as the choice, so that array's order must match the
// enumerator values. For example, " payroll " trims and upper-cases to PAYROLL, the third name,
// which gives kPayroll (2).
std::optional<RepositoryChoice> ParseRepository(std::string_view name) {
    const std::string upper = UpperCase(Trimmed(name));
    for (std::size_t i = 0; i < std::size(kRepositoryNames); ++i) {
        if (upper == UpperCase(kRepositoryNames[i])) {
            return static_cast<RepositoryChoice>(i);
        }
    }
    return std::nullopt;
}

// The keys of a section of the table file, in file order.
std::vector<std::string> KeysOf(const std::string& path, const char* section) {
    // A null key asks the engine for the section's key names as a NUL-separated list. The buffer
    // grows with the file's size plus two bytes for the terminators. If the size is unknown the
    // buffer is two bytes long, so no keys come back.
    const auto size = nvse::platform::FileSize(path).value_or(0);
    std::vector<char> buffer(static_cast<std::size_t>(size) + 2, '\0');
    const std::uint32_t count =
        nvse::platform::IniGetString(section, nullptr, "", buffer.data(),
                                     static_cast<std::uint32_t>(buffer.size()), path.c_str());
    std::vector<std::string> keys;
    // Walks NUL-terminated names up to the count the engine reported, stopping at the first empty
    // name; each step skips a name and its NUL.
    for (std::size_t start = 0; start < count;) {
        const std::string key(buffer.data() + start);
        if (key.empty()) {
            break;
        }
        keys.push_back(key);
        start += key.size() + 1;
    }
    return keys;
}

// "kind, second" -> the kind and the trimmed second part.
std::optional<std::pair<DataDirectoryKind, std::string>> ReadPair(const std::string& path,
                                                                  const char* section,
                                                                  const std::string& key) {
    char value[kValueBuffer] = {};
    nvse::platform::IniGetString(section, key.c_str(), "", value, kValueBuffer, path.c_str());
    const std::string_view text(value);
    // Only the first comma splits, so the second part may itself contain commas:
    // "PayrollCommonDataDirectory , a,b" gives kPayrollCommon and "a,b".
    const auto comma = text.find(',');
    if (comma == std::string_view::npos) {
        return std::nullopt;
    }
    const auto kind = ParseDataDirectoryKind(Trimmed(text.substr(0, comma)));
    if (!kind) {
        return std::nullopt;
    }
    return std::make_pair(*kind, Trimmed(text.substr(comma + 1)));
}

}  // namespace

std::string FileNamePart(std::string_view file) {
    const auto slash = file.rfind('/');
    return std::string(slash == std::string_view::npos ? file : file.substr(slash + 1));
}

std::string FileTableKey(std::string_view file) {
    return UpperCase(FileNamePart(file));
}

FileTable ReadFileTable(const std::string& path) {
    FileTable table;
    // Defaults are set before the file is read: the payroll slot lies in the payroll folder and
    // the other slots in the application folder, each with its default file name. A missing or
    // empty path returns these unchanged.
    for (std::size_t i = 0; i < kRepositoryCount; ++i) {
        table.repositories[i].kind = i == static_cast<std::size_t>(RepositoryChoice::kPayroll)
                                         ? DataDirectoryKind::kPayrollCommon
                                         : DataDirectoryKind::kApplicationCommon;
        table.repositories[i].fileName = kDefaultRepositoryFiles[i];
    }
    if (path.empty() || !nvse::platform::PathExists(path)) {
        return table;
    }
    // A line is skipped when its key names no slot (ini has none), its value has no known kind, or
    // its file name is empty. A later valid line for the same slot overwrites an earlier one.
    for (const std::string& name : KeysOf(path, kRepositoriesSection)) {
        const auto choice = ParseRepository(name);
        const auto place = ReadPair(path, kRepositoriesSection, name);
        if (!choice || *choice == RepositoryChoice::kIniFile || !place || place->second.empty()) {
            continue;
        }
        table.repositories[static_cast<std::size_t>(*choice)] = {place->first, place->second};
    }
    // In [Files] the key is the file name and the second part names a repository, which may be
    // ini. Names containing '/' are skipped. std::map::emplace keeps an existing key, so when two
    // names differ only by case the first one wins and keeps its own spelling.
    for (const std::string& name : KeysOf(path, kFilesSection)) {
        const auto place = ReadPair(path, kFilesSection, name);
        const auto choice = place ? ParseRepository(place->second) : std::nullopt;
        const std::string key = FileTableKey(name);
        if (!choice || key.empty() || name.find('/') != std::string::npos) {
            continue;
        }
        table.files.emplace(key, FileTableEntry{name, place->first, *choice});
    }
    return table;
}

// When the executable path contains no '/', no folder is known and the default table is returned.
FileTable ReadHostFileTable() {
    const std::string executable = nvse::platform::EffectiveHostExecutablePath();
    const auto slash = executable.rfind('/');
    if (slash == std::string::npos) {
        return ReadFileTable({});
    }
    return ReadFileTable(executable.substr(0, slash + 1) + kFileTableName);
}

// Extensions are compared against the upper-cased key, so case does not matter, and the name must
// be longer than the extension: ".bid" alone matches nothing, while "a.Bid" matches. entry is
// written only when true is returned.
bool EntryForUnlistedName(std::string_view fileName, FileTableEntry* entry) {
    const std::string key = FileTableKey(fileName);
    const auto ends = [&](std::string_view extension) {
        return key.size() > extension.size() &&
               key.compare(key.size() - extension.size(), extension.size(), extension) == 0;
    };
    if (ends(".BID")) {
        *entry = {FileNamePart(fileName), DataDirectoryKind::kApplicationCommon,
                  RepositoryChoice::kMain};
        return true;
    }
    if (ends(".PSM")) {
        *entry = {FileNamePart(fileName), DataDirectoryKind::kPayrollCommon,
                  RepositoryChoice::kPayroll};
        return true;
    }
    return false;
}

}  // namespace Orvane::Utilities
