// Where the library's own code lives on disk (the shared library, or the executable that the
// library's objects were linked into).
#ifndef NVSE_PLATFORM_MODULES_MODULE_PATH_H_
#define NVSE_PLATFORM_MODULES_MODULE_PATH_H_

#include <string>

namespace nvse::platform {

// Folder of the module that holds this code, with symbolic links resolved, ending in "/";
// empty when it cannot be found.
std::string RunningModuleFolder();

#ifdef NVSE_TEST_HOOKS
// Test builds only: makes RunningModuleFolder() answer folder (which should end in "/"); an
// empty folder restores the real lookup. Tests link the library's objects into their own
// executable and must not place files in the build tree.
void SetRunningModuleFolderForTesting(const std::string& folder);
#endif

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_MODULES_MODULE_PATH_H_
