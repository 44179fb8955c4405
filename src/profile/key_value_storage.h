// The repository store: the values of many INI files kept in one XML key-value repository file.
//
// Reads use the parsed document kept in memory for as long as the file keeps its identity
// (device, inode, size, modification time); a changed file is parsed again. Every change takes
// an exclusive lock on the side file "<repository>.lock", brings the document up to date with
// the file, changes it and writes it to a new file in the same folder (flushed to disk) that
// replaces the old one in one rename, so that processes writing at once lose nothing and
// readers never see half a file. A repository that is not well-formed UTF-16 XML or is a link is
// refused (reads give the caller's default); the next change moves it aside to
// "<repository>.corrupt<n>" first and starts a new one.
#ifndef NVSE_PROFILE_KEY_VALUE_STORAGE_H_
#define NVSE_PROFILE_KEY_VALUE_STORAGE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/files/file_identity.h"
#include "profile/persistent_key_value_map.h"
#include "profile/repository_document.h"

namespace Orvane::Utilities {

class KeyValueStorage final : public IPersistentKeyValueMap {
  public:
    explicit KeyValueStorage(std::string path);

    bool GetValue(const std::string& file, const char* section, const char* key,
                  std::string& value) override;
    std::int32_t SetValue(const std::string& file, const char* section, const char* key,
                          const char* value) override;
    std::int32_t DeleteValue(const std::string& file, const char* section,
                             const char* key) override;
    std::int32_t ImportIniFile(const std::string& file, const std::string& iniPath) override;

    // True when the repository keeps an IniFile element for file.
    bool HasIniFile(const std::string& file);

    const std::string& Path() const { return path_; }

  private:
    enum class Change { kFailed, kUnchanged, kChanged };

    // The document as the file holds it now; null when the file is refused.
    RepositoryDocument* Current();
    void Refuse(const nvse::platform::FileIdentity& identity, const std::string& why);
    // Locks, brings the document up to date, applies change and writes the result. With
    // flushFolder the new file's name is on disk before this returns (a copy that the caller
    // follows by moving its source away).
    std::int32_t Modify(const std::function<Change(RepositoryDocument&)>& change,
                        bool flushFolder = false);
    bool KeepRefusedFileAside();

    std::string path_;
    std::unique_ptr<RepositoryDocument> document_;
    nvse::platform::FileIdentity identity_;  // of the file that document_ reflects
    bool known_ = false;                     // document_ and identity_ reflect the file
};

}  // namespace Orvane::Utilities

#endif  // NVSE_PROFILE_KEY_VALUE_STORAGE_H_
