// Functions that the host program offers to the libraries it loads.
#ifndef NVSE_PLATFORM_MODULES_HOST_SYMBOL_H_
#define NVSE_PLATFORM_MODULES_HOST_SYMBOL_H_

namespace nvse::platform {

// The address of the function called name that the host program exports (its executable or a
// library loaded with it into the global scope); null when there is none.
void* FindHostSymbol(const char* name);

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_MODULES_HOST_SYMBOL_H_
