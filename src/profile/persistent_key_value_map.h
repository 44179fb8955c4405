// A store of profile values: sections of keys with text values, as an INI file holds them.
#ifndef NVSE_PROFILE_PERSISTENT_KEY_VALUE_MAP_H_
#define NVSE_PROFILE_PERSISTENT_KEY_VALUE_MAP_H_

#include <cstdint>
#include <string>

namespace Orvane::Utilities {

// Every operation names the file it is for by its table key (upper-case name and extension): a
// repository keeps many files, an INI store is one file and does not look at it.
class IPersistentKeyValueMap {
  public:
    virtual ~IPersistentKeyValueMap() = default;

    // Reads one value into value (its characters, no terminator). With no key: the key names
    // of the section; with no section: the section names; a list is the names each followed
    // by a zero. False when the file, section, key or value is missing or empty.
    virtual bool GetValue(const std::string& file, const char* section, const char* key,
                          std::string& value) = 0;

    // Writes key=value into section, creating what is missing. A null value deletes the key;
    // a null key deletes the section. 0 on success, negative on failure.
    virtual std::int32_t SetValue(const std::string& file, const char* section, const char* key,
                                  const char* value) = 0;

    // Deletes the key, or with no key the section. 0 on success, negative on failure.
    virtual std::int32_t DeleteValue(const std::string& file, const char* section,
                                     const char* key) = 0;

    // Copies every section, key and value of the INI file at iniPath into the store, section
    // and key names in upper case. 0 when copied; 1 when the store already keeps the file and
    // nothing was copied; negative on failure, with nothing copied.
    virtual std::int32_t ImportIniFile(const std::string& file, const std::string& iniPath) = 0;
};

}  // namespace Orvane::Utilities

#endif  // NVSE_PROFILE_PERSISTENT_KEY_VALUE_MAP_H_
