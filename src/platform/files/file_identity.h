// What a file is at one moment, without following a link at its path: enough to tell whether a
// file that was read before has changed since.
#ifndef NVSE_PLATFORM_FILES_FILE_IDENTITY_H_
#define NVSE_PLATFORM_FILES_FILE_IDENTITY_H_

#include <cstdint>
#include <string>

namespace nvse::platform {

struct FileIdentity {
    bool exists = false;
    bool isLink = false;     // a symbolic link sits at the path
    bool isRegular = false;  // a regular file sits at the path
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;

    // Same file, same size, same modification time; two missing files are the same too.
    bool operator==(const FileIdentity& other) const = default;
};

// The identity of whatever sits at path (a link is described, not followed).
FileIdentity IdentifyFile(const std::string& path);

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_FILES_FILE_IDENTITY_H_
