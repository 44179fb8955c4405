// How an unhandled exception's faulting module is named. By default from the modules loaded in
// this process; a crash handler turns the lookup off (listing modules there is not safe), and
// the crash reporter names a module of the crashed process instead.
#ifndef NVSE_MODEL_EXCEPTION_MODULE_LOOKUP_H_
#define NVSE_MODEL_EXCEPTION_MODULE_LOOKUP_H_

#include <cstdint>
#include <string>

namespace nvse {

// Fills *path with the module below address; false when there is none.
using ExceptionModuleLookup = bool (*)(std::uint64_t address, std::string* path);

// nullptr restores the lookup in this process.
void SetExceptionModuleLookup(ExceptionModuleLookup lookup);
ExceptionModuleLookup CurrentExceptionModuleLookup();

// A lookup that never names a module.
bool NoExceptionModule(std::uint64_t address, std::string* path);

}  // namespace nvse

#endif  // NVSE_MODEL_EXCEPTION_MODULE_LOOKUP_H_
