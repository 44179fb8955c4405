#include "platform/files/move_aside.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace nvse::platform {
namespace {

// Far more than any folder holds; stops the search on a file system that answers oddly.
constexpr int kMostCandidates = 100000;

// Renames without replacing: RENAME_NOREPLACE where the file system knows it, else a new hard
// link and the removal of the old name (link() never replaces either).
int RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return -1;
    }
    if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) != 0) {
        return -1;
    }
    return ::unlink(from.c_str());
}

}  // namespace

bool MoveAside(const std::string& path, const std::string& suffix, std::string* movedTo,
               std::string* why) {
    for (int n = 0; n < kMostCandidates; ++n) {
        const std::string candidate = path + suffix + std::to_string(n);
        if (RenameNoReplace(path, candidate) == 0) {
            *movedTo = candidate;
            return true;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    if (why != nullptr) {
        *why = "cannot move " + path + " aside: " + std::strerror(errno);
    }
    return false;
}

}  // namespace nvse::platform
