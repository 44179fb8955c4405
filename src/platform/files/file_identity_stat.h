// The identity of a file from what stat() returned; shared by the files that stat a descriptor
// they hold.
#ifndef NVSE_PLATFORM_FILES_FILE_IDENTITY_STAT_H_
#define NVSE_PLATFORM_FILES_FILE_IDENTITY_STAT_H_

#include <sys/stat.h>

#include "platform/files/file_identity.h"

namespace nvse::platform {

inline FileIdentity IdentityFromStat(const struct stat& info) {
    FileIdentity identity;
    identity.exists = true;
    identity.isLink = S_ISLNK(info.st_mode);
    identity.isRegular = S_ISREG(info.st_mode);
    identity.device = static_cast<std::uint64_t>(info.st_dev);
    identity.inode = static_cast<std::uint64_t>(info.st_ino);
    identity.size = static_cast<std::uint64_t>(info.st_size);
    identity.modifiedNanoseconds =
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return identity;
}

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_FILES_FILE_IDENTITY_STAT_H_
