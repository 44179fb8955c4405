// Files the library writes on its own account: created 0600, never through a link.
#ifndef NVSE_PLATFORM_FILES_PRIVATE_FILE_H_
#define NVSE_PLATFORM_FILES_PRIVATE_FILE_H_

#include <string>
#include <string_view>

namespace nvse::platform {

// Replaces the file at path with bytes. False (reason in *why) when path is a link or the file
// cannot be written.
bool WritePrivateFile(const std::string& path, std::string_view bytes, std::string* why = nullptr);

// A file opened for appending (created 0600 when missing, never through a link).
class AppendOnlyFile {
  public:
    AppendOnlyFile() = default;
    ~AppendOnlyFile();
    AppendOnlyFile(const AppendOnlyFile&) = delete;
    AppendOnlyFile& operator=(const AppendOnlyFile&) = delete;

    bool Open(const std::string& path);
    bool IsOpen() const { return fd_ >= 0; }
    // Writes all bytes in one call; false on error.
    bool Append(std::string_view bytes);
    void Close();

  private:
    int fd_ = -1;
};

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_FILES_PRIVATE_FILE_H_
