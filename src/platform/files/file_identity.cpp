/*
 * Describes what sits at path through lstat; any lstat failure gives the default identity, with
 * exists false.
 */
#include "platform/files/file_identity.h"

#include <sys/stat.h>

#include "platform/files/file_identity_stat.h"

namespace nvse::platform {

FileIdentity IdentifyFile(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return {};
    }
    return IdentityFromStat(info);
}

}  // namespace nvse::platform
