// Keeping a file out of the way without losing it.
#ifndef NVSE_PLATFORM_FILES_MOVE_ASIDE_H_
#define NVSE_PLATFORM_FILES_MOVE_ASIDE_H_

#include <string>

namespace nvse::platform {

// Renames path (a link is moved itself, never followed) to the first of path + suffix + n, for
// n = 0, 1, 2, ..., that does not exist yet; an existing file is never replaced. The new name
// goes to *movedTo. False (reason in *why) when path cannot be renamed.
bool MoveAside(const std::string& path, const std::string& suffix, std::string* movedTo,
               std::string* why = nullptr);

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_FILES_MOVE_ASIDE_H_
