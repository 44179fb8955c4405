// Making a folder together with the folders above it.
#ifndef NVSE_PLATFORM_FILES_FOLDER_LEVELS_H_
#define NVSE_PLATFORM_FILES_FOLDER_LEVELS_H_

#include <string>

namespace nvse::platform {

// Creates every missing level of folder, one after the other, each new one with mode 0700;
// levels that exist are left as they are. True when folder is a directory afterwards.
bool MakeFolderLevels(const std::string& folder);

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_FILES_FOLDER_LEVELS_H_
