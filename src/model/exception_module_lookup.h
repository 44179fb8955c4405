// How an unhandled exception's faulting module is named. By default from the modules loaded in
// this process; a crash handler turns the lookup off (listing modules there is not safe), and
// the crash reporter names a module of the crashed process instead.
#ifndef NVSE_MODEL_EXCEPTION_MODULE_LOOKUP_H_
#define NVSE_MODEL_EXCEPTION_MODULE_LOOKUP_H_

#include <cstdint>
#include <optional>
#include <string>

namespace nvse {

// Fills *path with the module that holds address and *base with its lowest mapped address;
// false when no module holds it.
using ExceptionModuleLookup = bool (*)(std::uint64_t address, std::string* path,
                                       std::uint64_t* base);

// nullptr restores the lookup in this process.
void SetExceptionModuleLookup(ExceptionModuleLookup lookup);
ExceptionModuleLookup CurrentExceptionModuleLookup();

// A lookup that never names a module.
bool NoExceptionModule(std::uint64_t address, std::string* path, std::uint64_t* base);

// The error code of a fault at address: its offset within the module that holds it (base:
// the module's lowest mapped address; none: no module holds it), so the same fault gives the
// same code in every run whatever address the module was loaded at. Without a module, or for an
// offset beyond 32 bits, the address folded to 32 bits (high half XOR low half). A non-zero
// address never gives 0 (a zero result becomes 1); address 0 gives 0.
std::uint32_t FaultErrorCode(std::uint64_t address, std::optional<std::uint64_t> base);

}  // namespace nvse

#endif  // NVSE_MODEL_EXCEPTION_MODULE_LOOKUP_H_
