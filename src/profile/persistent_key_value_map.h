// A store of profile values: sections of keys with text values, as an INI file holds them.
#ifndef NVSE_PROFILE_PERSISTENT_KEY_VALUE_MAP_H_
#define NVSE_PROFILE_PERSISTENT_KEY_VALUE_MAP_H_

#include <cstdint>
#include <string>

namespace Orvane::Utilities {

class IPersistentKeyValueMap {
  public:
    virtual ~IPersistentKeyValueMap() = default;

    // Reads one value into value (its characters, no terminator). With no key: the key names
    // of the section; with no section: the section names; a list is the names each followed
    // by a zero. False when the file, section, key or value is missing or empty.
    virtual bool GetValue(const char* section, const char* key, std::string& value) = 0;

    // Writes key=value into section. A null value deletes the key; a null key deletes the
    // section. 0 on success, negative on failure.
    virtual std::int32_t SetValue(const char* section, const char* key, const char* value) = 0;
};

}  // namespace Orvane::Utilities

#endif  // NVSE_PROFILE_PERSISTENT_KEY_VALUE_MAP_H_
