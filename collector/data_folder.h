// The collector's data folder: the database and the payloads/ folder, private to its user.
#ifndef NVSE_COLLECTOR_DATA_FOLDER_H_
#define NVSE_COLLECTOR_DATA_FOLDER_H_

#include <cstdint>
#include <string>

#include "common/unique_fd.h"

namespace nvse::collector {

class DataFolder {
  public:
    // Creates folder and folder/payloads (0700) when missing. False with a reason when either is
    // missing and cannot be made, or is not a folder.
    bool Prepare(const std::string& folder, std::string& reason);

    std::string DatabasePath() const { return root_ + "/reports.sqlite3"; }
    std::string PayloadPath(std::int64_t reportId) const;
    const std::string& payloads() const { return payloads_; }

  private:
    std::string root_;
    std::string payloads_;
};

// A payload arriving in pieces: written to a new private file next to its final place and moved
// there only when complete. Deleted unless committed.
class PayloadFile {
  public:
    PayloadFile() = default;
    ~PayloadFile();
    PayloadFile(const PayloadFile&) = delete;
    PayloadFile& operator=(const PayloadFile&) = delete;

    bool Create(const std::string& folder, std::int64_t reportId);
    bool Append(const char* bytes, std::size_t count);
    // Flushes and closes the file; it stays at temporaryPath() until Commit or destruction.
    bool Finish();
    const std::string& temporaryPath() const { return path_; }
    // Moves the finished file to finalPath (replacing an earlier payload of the report).
    bool Commit(const std::string& finalPath);

  private:
    nvse::common::UniqueFd fd_;
    std::string path_;
};

}  // namespace nvse::collector

#endif  // NVSE_COLLECTOR_DATA_FOLDER_H_
