// The settings library's entry point: one process-wide manager that decides, by a file's
// name alone, which store keeps its values, and serves reads and writes from that store.
#ifndef NVSE_PROFILE_PERSISTENT_KEY_VALUE_MAP_MANAGER_H_
#define NVSE_PROFILE_PERSISTENT_KEY_VALUE_MAP_MANAGER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "profile/persistent_key_value_map.h"

namespace Orvane::Utilities {

// Names the host product's data folders: product name, version and a third part, as given to
// UtilProfileLoad.
struct PersistentDataLocation {
    bool isSet = false;
    std::string productName;
    std::string version;
    std::string third;
};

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

    void SetDataLocation(PersistentDataLocation location) { location_ = std::move(location); }
    const PersistentDataLocation& DataLocation() const { return location_; }

    // The file table's key for a file argument: its name and extension in upper case, without
    // its folder.
    static std::string FileTableKey(std::string_view file);

    // Copies value (and its terminator, two for a list) into buffer as the profile functions
    // do: whole when it fits, else cut so that it still ends in its terminator(s). Returns the
    // number of characters placed without terminators; 0 and nothing written when size < 2.
    static std::uint32_t CopyValue(std::string_view value, bool list, char* buffer,
                                   std::uint32_t size);

  private:
    PersistentKeyValueMapManager() = default;

    void EnsureInitialised();
    // The store that the file table names for file; null for a file that is not listed.
    IPersistentKeyValueMap* FindListedStore(const char* file);

    std::map<std::string, IPersistentKeyValueMap*> fileTable_;
    std::vector<std::unique_ptr<IPersistentKeyValueMap>> stores_;
    PersistentDataLocation location_;
    bool initialised_ = false;
};

}  // namespace Orvane::Utilities

#endif  // NVSE_PROFILE_PERSISTENT_KEY_VALUE_MAP_MANAGER_H_
