// The INI store: values kept in a classic INI file, read and written through the INI engine.
#ifndef NVSE_PROFILE_LEGACY_KEY_VALUE_MAP_H_
#define NVSE_PROFILE_LEGACY_KEY_VALUE_MAP_H_

#include <cstdint>
#include <string>

#include "profile/persistent_key_value_map.h"

namespace Orvane::Utilities {

class LegacyKeyValueMap final : public IPersistentKeyValueMap {
  public:
    // path is the INI file as the caller named it (a relative name is relative to the
    // current directory). With makeFolders, the file's missing folders are created before a
    // write (the host product's own files in its data folders).
    explicit LegacyKeyValueMap(std::string path, bool makeFolders = false);

    bool GetValue(const std::string& file, const char* section, const char* key,
                  std::string& value) override;
    std::int32_t SetValue(const std::string& file, const char* section, const char* key,
                          const char* value) override;
    std::int32_t DeleteValue(const std::string& file, const char* section,
                             const char* key) override;
    std::int32_t ImportIniFile(const std::string& file, const std::string& iniPath) override;

    const std::string& Path() const { return path_; }

  private:
    std::uint32_t ReadBufferSize() const;

    std::string path_;
    bool makeFolders_ = false;
};

}  // namespace Orvane::Utilities

#endif  // NVSE_PROFILE_LEGACY_KEY_VALUE_MAP_H_
