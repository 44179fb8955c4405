/*
 * Routes each profile read and write to a store chosen by the file argument's name alone. Listed
 * files get a repository or a data-folder INI store, made once and cached in their ListedFile; any
 * other name gets an INI store built for that one request. Each request first calls
 * EnsureInitialised, which fills listed_ from the host table and fixes effectiveLocation_; Reset
 * empties all of this so the next request starts over. StoreOf picks the store. It calls
 * Repository to make repositories lazily and MigrateIniFile to copy an old INI file in before a
 * repository first serves that file.
 */
#include "profile/persistent_key_value_map_manager.h"

#include <algorithm>
#include <cstring>

#include "platform/files/file_identity.h"
#include "platform/files/move_aside.h"
#include "profile/ini_shim_logger.h"
#include "profile/legacy_key_value_map.h"
#include "profile/redirection_switches.h"

namespace Orvane::Utilities {
namespace {

// Source label and line values handed to WriteTraceLine with each failure or migration message.
constexpr const char* kTraceSource = "src\\persistentkeyvaluemapmanager";
constexpr int kGetFailedLine = 212;
constexpr int kSetFailedLine = 268;
constexpr int kMigrationLine = 331;

bool IsEmpty(const char* text) {
    return text == nullptr || text[0] == '\0';
}

const char* NullWhenEmpty(const char* text) {
    return IsEmpty(text) ? nullptr : text;
}

// A null file becomes the empty name, which FileTableKey and the temporary INI store then receive
// as is.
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
    // A key is kept only when there is a section: with no section the section names are listed,
    // whatever key was passed.
    key = section == nullptr ? nullptr : NullWhenEmpty(key);

    std::string value;
    bool found = false;
    const std::string tableKey = FileTableKey(FileArgument(file));
    // FindListedFile may insert a ".BID" or ".PSM" entry into listed_, and the pointer it returns
    // stays valid because std::map insertions never move existing elements.
    if (ListedFile* listed = FindListedFile(file)) {
        IPersistentKeyValueMap* store = StoreOf(tableKey, *listed);
        // A null store, made when the folder is unknown, counts as not found, so the caller gets
        // its default.
        found = store != nullptr && store->GetValue(tableKey, section, key, value);
    } else {
        // A file that is not listed is served by an INI store made for this request only.
        LegacyKeyValueMap temporary(FileArgument(file));
        found = temporary.GetValue(tableKey, section, key, value);
    }
    if (found) {
        return CopyValue(value, list, buffer, size);
    }
    WriteTraceLine(kTraceSource, kGetFailedLine,
                   "PersistentKeyValueMapManager::GetValue -- The get operation failed.");
    // The default goes through the same list flag. For example, default "x", size 10 and a list
    // request give 'x',0,0 and return 1.
    return CopyValue(defaultValue != nullptr ? defaultValue : "", list, buffer, size);
}

std::int32_t PersistentKeyValueMapManager::SetValue(const char* section, const char* key,
                                                    const char* value, const char* file) {
    EnsureInitialised();
    std::int32_t status = 0;
    const std::string tableKey = FileTableKey(FileArgument(file));
    if (ListedFile* listed = FindListedFile(file)) {
        IPersistentKeyValueMap* store = StoreOf(tableKey, *listed);
        // With no store this is -1, so the trace line below is written.
        status = store != nullptr ? store->SetValue(tableKey, section, key, value) : -1;
    } else {
        LegacyKeyValueMap temporary(FileArgument(file));
        status = temporary.SetValue(tableKey, section, key, value);
    }
    if (status < 0) {
        WriteTraceLine(kTraceSource, kSetFailedLine,
                       "PersistentKeyValueMapManager::SetValue -- The set operation failed.");
    }
    return status;
}

// listed_ is cleared before stores_ is destroyed, so no ListedFile is left pointing at a freed
// store. Repositories are reset in place because the array has a fixed size. Clearing initialised_
// makes the next request read the table and location again.
void PersistentKeyValueMapManager::Reset() {
    listed_.clear();
    stores_.clear();
    for (auto& repository : repositories_) {
        repository.reset();
    }
    table_ = FileTable{};
    initialised_ = false;
}

std::string PersistentKeyValueMapManager::FileTableKey(std::string_view file) {
    return Orvane::Utilities::FileTableKey(file);
}

std::uint32_t PersistentKeyValueMapManager::CopyValue(std::string_view value, bool list,
                                                      char* buffer, std::uint32_t size) {
    // Refusing size < 2 keeps size - terminators from underflowing, since a list needs two bytes
    // for its terminators alone.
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
    // Set before the table is read, so the table and location are taken once per Reset, whatever
    // the read returned.
    initialised_ = true;
    table_ = ReadHostFileTable();
    for (const auto& [tableKey, entry] : table_.files) {
        listed_.emplace(tableKey, ListedFile{entry, nullptr});
    }
    const PersistentDataLocation& loaded = LoadedDataLocation();
    // The choice is made once. A location set through SetDataLocation after the first request is
    // only used after Reset.
    effectiveLocation_ = loaded.isSet ? loaded : LocationFromHost();
}

PersistentKeyValueMapManager::ListedFile* PersistentKeyValueMapManager::FindListedFile(
    const char* file) {
    // Null or empty names are never listed and fall to the temporary INI store.
    if (IsEmpty(file)) {
        return nullptr;
    }
    const std::string tableKey = FileTableKey(file);
    const auto found = listed_.find(tableKey);
    if (found != listed_.end()) {
        return &found->second;
    }
    FileTableEntry entry;
    if (!EntryForUnlistedName(file, &entry)) {
        return nullptr;
    }
    // The new entry is kept, so later requests find it directly and reuse the store chosen for it.
    return &listed_.emplace(tableKey, ListedFile{entry, nullptr}).first->second;
}

std::string PersistentKeyValueMapManager::FolderOf(DataDirectoryKind kind) const {
    const RedirectionSwitches& switches = GetRedirectionSwitches();
    // The developer folder replaces every kind's folder, but only when release mode is on and a
    // development layout was found.
    if (switches.dataDirectoryReleaseMode && !switches.developerDataDirectory.empty()) {
        return switches.developerDataDirectory;
    }
    return DataDirectoryFolder(kind, effectiveLocation_);
}

KeyValueStorage* PersistentKeyValueMapManager::Repository(RepositoryChoice choice) {
    const auto index = static_cast<std::size_t>(choice);
    // A choice outside the array gives null.
    if (index >= kRepositoryCount) {
        return nullptr;
    }
    if (!repositories_[index]) {
        const RepositoryPlace& place = table_.repositories[index];
        const std::string folder = FolderOf(place.kind);
        // An unknown folder leaves the slot empty, so a later call tries again.
        if (folder.empty()) {
            return nullptr;
        }
        repositories_[index] = std::make_unique<KeyValueStorage>(folder + place.fileName);
    }
    return repositories_[index].get();
}

IPersistentKeyValueMap* PersistentKeyValueMapManager::StoreOf(const std::string& tableKey,
                                                              ListedFile& listed) {
    if (listed.store != nullptr) {
        return listed.store;
    }
    const FileTableEntry& entry = listed.entry;
    // Legacy mode turns every listed file into a data-folder INI store, whatever repository the
    // table names.
    const bool iniFile =
        entry.repository == RepositoryChoice::kIniFile || GetRedirectionSwitches().iniLegacyMode;
    if (iniFile) {
        const std::string folder = FolderOf(entry.kind);
        if (folder.empty()) {
            return nullptr;
        }
        // true makes the INI store create missing folders before each write.
        stores_.push_back(std::make_unique<LegacyKeyValueMap>(folder + entry.fileName, true));
        listed.store = stores_.back().get();
        return listed.store;
    }
    KeyValueStorage* repository = Repository(entry.repository);
    if (repository == nullptr) {
        return nullptr;
    }
    // MigrateIniFile returns false only after finding a non-empty folder, so the fallback path
    // below always has one.
    if (!MigrateIniFile(tableKey, entry, *repository)) {
        // The INI file could not be copied: its values stay where they are, and are served
        // from there until the next attempt (after a reset).
        stores_.push_back(
            std::make_unique<LegacyKeyValueMap>(FolderOf(entry.kind) + entry.fileName, true));
        listed.store = stores_.back().get();
        return listed.store;
    }
    // Cached, so migration is not attempted again for this file until Reset.
    listed.store = repository;
    return listed.store;
}

bool PersistentKeyValueMapManager::MigrateIniFile(const std::string& tableKey,
                                                  const FileTableEntry& entry,
                                                  KeyValueStorage& repository) {
    const std::string folder = FolderOf(entry.kind);
    if (folder.empty()) {
        // With no folder there is nothing to copy, and the repository serves the file.
        return true;
    }
    const std::string iniPath = folder + entry.fileName;
    // A missing or non-regular INI file, or one the repository already keeps, is not copied. This
    // also skips an INI file left in place after an earlier copy that could not be moved aside.
    if (!nvse::platform::IdentifyFile(iniPath).isRegular || repository.HasIniFile(tableKey)) {
        return true;
    }
    // 1 means the repository already keeps the file, 0 means copied, and negative means nothing
    // was copied.
    const std::int32_t status = repository.ImportIniFile(tableKey, iniPath);
    if (status != 0) {
        // Another process copied it first, or the copy failed: the INI file stays.
        if (status < 0) {
            WriteTraceLine(kTraceSource, kMigrationLine,
                           "PersistentKeyValueMapManager -- " + iniPath +
                               " could not be copied into " + repository.Path() +
                               "; it stays in use.");
            return false;
        }
        return true;
    }
    std::string movedTo;
    std::string why;
    // The file is moved aside only after a complete copy. A failed move is only traced, because
    // the repository already holds the values and HasIniFile prevents a second import.
    if (nvse::platform::MoveAside(iniPath, ".old", &movedTo, &why)) {
        WriteTraceLine(kTraceSource, kMigrationLine,
                       "PersistentKeyValueMapManager -- " + iniPath + " was copied into " +
                           repository.Path() + " and kept as " + movedTo);
    } else {
        WriteTraceLine(kTraceSource, kMigrationLine,
                       "PersistentKeyValueMapManager -- " + iniPath + " was copied into " +
                           repository.Path() + " but stays where it is: " + why);
    }
    return true;
}

}  // namespace Orvane::Utilities
