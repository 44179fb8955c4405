#include "profile/persistent_key_value_map_manager.h"

#include <algorithm>
#include <cstring>

#include "profile/ini_shim_logger.h"
#include "profile/legacy_key_value_map.h"

namespace Orvane::Utilities {
namespace {

constexpr const char* kTraceSource = "src\\persistentkeyvaluemapmanager";
constexpr int kGetFailedLine = 212;
constexpr int kSetFailedLine = 268;

bool IsEmpty(const char* text) {
    return text == nullptr || text[0] == '\0';
}

const char* NullWhenEmpty(const char* text) {
    return IsEmpty(text) ? nullptr : text;
}

std::string FileArgument(const char* file) {
    return file != nullptr ? file : "";
}

}  // namespace

PersistentKeyValueMapManager& PersistentKeyValueMapManager::Instance() {
    static PersistentKeyValueMapManager manager;
    return manager;
}

PersistentKeyValueMapManager::~PersistentKeyValueMapManager() = default;

std::uint32_t PersistentKeyValueMapManager::GetValue(const char* section, const char* key,
                                                     const char* defaultValue, char* buffer,
                                                     std::uint32_t size, const char* file) {
    EnsureInitialised();
    // An empty section or key asks for a list, as a missing one does.
    const bool list = IsEmpty(section) || IsEmpty(key);
    section = NullWhenEmpty(section);
    key = NullWhenEmpty(key);

    std::string value;
    bool found = false;
    if (IPersistentKeyValueMap* store = FindListedStore(file)) {
        found = store->GetValue(section, key, value);
    } else {
        // A file that is not listed is served by an INI store made for this request only.
        LegacyKeyValueMap temporary(FileArgument(file));
        found = temporary.GetValue(section, key, value);
    }
    if (found) {
        return CopyValue(value, list, buffer, size);
    }
    WriteTraceLine(kTraceSource, kGetFailedLine,
                   "PersistentKeyValueMapManager::GetValue -- The get operation failed.");
    return CopyValue(defaultValue != nullptr ? defaultValue : "", list, buffer, size);
}

std::int32_t PersistentKeyValueMapManager::SetValue(const char* section, const char* key,
                                                    const char* value, const char* file) {
    EnsureInitialised();
    std::int32_t status = 0;
    if (IPersistentKeyValueMap* store = FindListedStore(file)) {
        status = store->SetValue(section, key, value);
    } else {
        LegacyKeyValueMap temporary(FileArgument(file));
        status = temporary.SetValue(section, key, value);
    }
    if (status < 0) {
        WriteTraceLine(kTraceSource, kSetFailedLine,
                       "PersistentKeyValueMapManager::SetValue -- The set operation failed.");
    }
    return status;
}

void PersistentKeyValueMapManager::Reset() {
    fileTable_.clear();
    stores_.clear();
    initialised_ = false;
}

std::string PersistentKeyValueMapManager::FileTableKey(std::string_view file) {
    const auto slash = file.rfind('/');
    std::string key(slash == std::string_view::npos ? file : file.substr(slash + 1));
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    });
    return key;
}

std::uint32_t PersistentKeyValueMapManager::CopyValue(std::string_view value, bool list,
                                                      char* buffer, std::uint32_t size) {
    if (buffer == nullptr || size < 2) {
        return 0;
    }
    const std::size_t terminators = list ? 2 : 1;
    // A list that is cut keeps its double zero, so that a reader walking it stops in time.
    const std::size_t kept = std::min<std::size_t>(value.size(), size - terminators);
    std::memcpy(buffer, value.data(), kept);
    std::memset(buffer + kept, 0, terminators);
    return static_cast<std::uint32_t>(kept);
}

void PersistentKeyValueMapManager::EnsureInitialised() {
    if (initialised_) {
        return;
    }
    // The host product's own files (name -> data folder kind and repository) are entered here
    // once the repository stores exist; until then the table stays empty and every file is
    // served by an INI store.
    initialised_ = true;
}

IPersistentKeyValueMap* PersistentKeyValueMapManager::FindListedStore(const char* file) {
    if (fileTable_.empty() || file == nullptr) {
        return nullptr;
    }
    const auto entry = fileTable_.find(FileTableKey(file));
    return entry != fileTable_.end() ? entry->second : nullptr;
}

}  // namespace Orvane::Utilities
