/*
 * Walks the prefixes of folder from the top down, making each missing one, then reports whether
 * folder itself is a directory.
 */
#include "platform/files/folder_levels.h"

#include "platform/files/paths.h"

namespace nvse::platform {

bool MakeFolderLevels(const std::string& folder) {
    if (folder.empty()) {
        return false;
    }
    // Starting at 1 skips the root slash: for "/a/b/" the levels tried are "/a" then "/a/b".
    for (auto slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        const std::string level = folder.substr(0, slash);
        if (!IsDirectory(level) && !MakeDirectory(level, 0700)) {
            // Once a level cannot be made, none below it can be; the check after the loop gives
            // the result.
            break;
        }
    }
    return IsDirectory(folder);
}

}  // namespace nvse::platform
