// The file that receives one response body: private to the user, never reached through a link.
#ifndef NVSE_WEBLINK_RESPONSE_FILE_H_
#define NVSE_WEBLINK_RESPONSE_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace nvse::weblink {

class ResponseFile {
  public:
    ResponseFile() = default;
    ~ResponseFile();
    ResponseFile(const ResponseFile&) = delete;
    ResponseFile& operator=(const ResponseFile&) = delete;

    // Creates a new empty file with a fresh unique name in folder, mode 0600, failing rather than
    // following a link or reusing an existing name. False when no file could be made.
    bool Create(const std::string& folder);

    // Appends bytes until limit bytes are in the file; the rest is counted as cut off.
    // False on a write error.
    bool Append(const char* bytes, std::size_t count, std::uint64_t limit);

    bool truncated() const { return truncated_; }
    const std::string& path() const { return path_; }

    // Closes the file and hands it over: it is no longer deleted here. Returns its path, or an
    // empty text (and deletes the file) when closing failed.
    std::string Keep();
    // Closes and deletes the file.
    void Discard();

  private:
    void CloseDescriptor();

    int fd_ = -1;
    std::string path_;
    std::uint64_t written_ = 0;
    bool truncated_ = false;
};

}  // namespace nvse::weblink

#endif  // NVSE_WEBLINK_RESPONSE_FILE_H_
