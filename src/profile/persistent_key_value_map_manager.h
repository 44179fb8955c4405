// The settings library's entry point: one process-wide manager that decides, by a file's
// name alone, which store keeps its values, and serves reads and writes from that store.
//
// The host lists its own files in its file table (SettingsFileTable.ini beside its
// executable). A listed file is kept in one of three XML repositories in the product's data
// folders, or, with the "IniLegacyMode" switch on (and always for files the table marks "ini"),
// in an INI file of its name in its data folder. ".BID" and ".PSM" files join the table when
// first asked for. Any other file is an INI file at the path the caller gave.
//
// The first time a listed file is asked for, an INI file of its name in its data folder whose
// values the repository does not keep yet is copied into the repository and then renamed to
// "<name>.old<n>"; when the copy fails, the INI file stays where it was and keeps serving the
// file's values.
#ifndef NVSE_PROFILE_PERSISTENT_KEY_VALUE_MAP_MANAGER_H_
#define NVSE_PROFILE_PERSISTENT_KEY_VALUE_MAP_MANAGER_H_

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "profile/data_location.h"
#include "profile/file_table.h"
#include "profile/key_value_storage.h"
#include "profile/persistent_key_value_map.h"

namespace Orvane::Utilities {

class PersistentKeyValueMapManager {
  public:
    // The manager of the process, made on first use.
    static PersistentKeyValueMapManager& Instance();

    virtual ~PersistentKeyValueMapManager();
    PersistentKeyValueMapManager(const PersistentKeyValueMapManager&) = delete;
    PersistentKeyValueMapManager& operator=(const PersistentKeyValueMapManager&) = delete;

    // Reads a value into buffer (size bytes) and returns the number of characters placed,
    // without terminators. A null or empty key (and section) reads the list of key (section)
    // names, each followed by a zero, with one more zero at the end. When the value is missing
    // or empty, the default (null: empty) is placed instead. Nothing is written when size < 2.
    virtual std::uint32_t GetValue(const char* section, const char* key, const char* defaultValue,
                                   char* buffer, std::uint32_t size, const char* file);

    // Writes a value. A null value deletes the key; a null key deletes the section. 0 on
    // success, negative on failure.
    virtual std::int32_t SetValue(const char* section, const char* key, const char* value,
                                  const char* file);

    // Drops every store and empties the file table; the next request builds them again.
    void Reset();

    // The location UtilProfileLoad made (see LoadedDataLocation).
    void SetDataLocation(PersistentDataLocation location) {
        SetLoadedDataLocation(std::move(location));
    }
    const PersistentDataLocation& DataLocation() const { return LoadedDataLocation(); }

    // The file table's key for a file argument: its name and extension in upper case, without
    // its folder.
    static std::string FileTableKey(std::string_view file);

    // Copies value (and its terminator, two for a list) into buffer as the profile functions
    // do: whole when it fits, else cut so that it still ends in its terminator(s). Returns the
    // number of characters placed without terminators; 0 and nothing written when size < 2.
    static std::uint32_t CopyValue(std::string_view value, bool list, char* buffer,
                                   std::uint32_t size);

  private:
    struct ListedFile {
        FileTableEntry entry;
        IPersistentKeyValueMap* store = nullptr;  // chosen on first use
    };

    PersistentKeyValueMapManager() = default;

    void EnsureInitialised();
    // The listed file a file argument names (".BID" and ".PSM" names are listed on the way);
    // null for a file that is not listed.
    ListedFile* FindListedFile(const char* file);
    // The store of a listed file, made on first use; null when its folder is unknown.
    IPersistentKeyValueMap* StoreOf(const std::string& tableKey, ListedFile& listed);
    KeyValueStorage* Repository(RepositoryChoice choice);
    // Copies the listed file's INI file into its repository when the repository does not keep
    // it yet, then moves the INI file aside. False when the copy failed (the INI file stays).
    bool MigrateIniFile(const std::string& tableKey, const FileTableEntry& entry,
                        KeyValueStorage& repository);
    // The folder of a data-directory kind for this process (the development tree's data folder
    // when "DataDirectoryReleaseMode" is on); empty when unknown.
    std::string FolderOf(DataDirectoryKind kind) const;

    FileTable table_;
    std::map<std::string, ListedFile> listed_;
    std::vector<std::unique_ptr<IPersistentKeyValueMap>> stores_;
    std::array<std::unique_ptr<KeyValueStorage>, kRepositoryCount> repositories_;
    PersistentDataLocation effectiveLocation_;  // the loaded one, else the host's
    bool initialised_ = false;
};

}  // namespace Orvane::Utilities

#endif  // NVSE_PROFILE_PERSISTENT_KEY_VALUE_MAP_MANAGER_H_
