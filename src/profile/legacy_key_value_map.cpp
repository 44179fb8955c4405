#include "profile/legacy_key_value_map.h"

#include <utility>
#include <vector>

#include "platform/files/folder_levels.h"
#include "platform/files/paths.h"
#include "platform/ini/ini_file.h"
#include "profile/ini_file_contents.h"
#include "profile/repository_document.h"

namespace Orvane::Utilities {
namespace {

// Room for any value of a small file; a larger file gets room for its whole size.
constexpr std::uint32_t kSmallFileBuffer = 4097;
constexpr std::uint64_t kSmallFileLimit = 4096;
// A profile file is small; a buffer for anything larger than this would only serve a file
// that is not a profile file at all, so the read is cut there instead.
constexpr std::uint64_t kLargestBuffer = 64u * 1024u * 1024u;

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

LegacyKeyValueMap::LegacyKeyValueMap(std::string path, bool makeFolders)
    : path_(std::move(path)), makeFolders_(makeFolders) {}

bool LegacyKeyValueMap::GetValue(const std::string& /*file*/, const char* section, const char* key,
                                 std::string& value) {
    value.clear();
    std::vector<char> buffer(ReadBufferSize(), '\0');
    const std::uint32_t count = nvse::platform::IniGetString(
        section, key, "", buffer.data(), static_cast<std::uint32_t>(buffer.size()), path_.c_str());
    if (count == 0 || count >= buffer.size()) {
        return false;
    }
    value.assign(buffer.data(), count);
    return true;
}

std::int32_t LegacyKeyValueMap::SetValue(const std::string& /*file*/, const char* section,
                                         const char* key, const char* value) {
    if (makeFolders_ && !FolderOf(path_).empty()) {
        nvse::platform::MakeFolderLevels(FolderOf(path_));
    }
    // A failed write is reported, so that the caller does not believe a value was kept.
    return nvse::platform::IniWriteString(section, key, value, path_.c_str()) ? 0 : -1;
}

std::int32_t LegacyKeyValueMap::DeleteValue(const std::string& file, const char* section,
                                            const char* key) {
    return SetValue(file, section, key, nullptr);
}

std::int32_t LegacyKeyValueMap::ImportIniFile(const std::string& file, const std::string& iniPath) {
    std::vector<IniEntry> entries;
    if (!ReadIniFileContents(iniPath, &entries)) {
        return -1;
    }
    std::int32_t status = 0;
    for (const IniEntry& entry : entries) {
        if (entry.key.empty()) {
            continue;  // an INI file keeps no empty section
        }
        const std::string section = RepositoryDocument::UpperCase(entry.section);
        const std::string key = RepositoryDocument::UpperCase(entry.key);
        if (SetValue(file, section.c_str(), key.c_str(), entry.value.c_str()) < 0) {
            status = -1;
        }
    }
    return status;
}

std::uint32_t LegacyKeyValueMap::ReadBufferSize() const {
    const auto size = nvse::platform::FileSize(path_);
    if (!size || *size <= kSmallFileLimit) {
        return kSmallFileBuffer;
    }
    return static_cast<std::uint32_t>((*size < kLargestBuffer ? *size : kLargestBuffer) + 1);
}

}  // namespace Orvane::Utilities
