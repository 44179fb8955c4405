// The calls the compiler inlined at an address: where debugging information describes inlined
// subroutines around it, each of them, innermost first, with the place it was called from.
#ifndef NVSE_COLLECTOR_TRIAGE_INLINE_CALLS_H_
#define NVSE_COLLECTOR_TRIAGE_INLINE_CALLS_H_

#include <cstdint>
#include <string>
#include <vector>

typedef struct Dwfl_Module Dwfl_Module;

namespace nvse::triage {

struct InlineCall {
    std::string function;  // demangled
    std::string callFile;  // where the caller called it
    int callLine = 0;
};

// Empty when the module has no debugging information for address or nothing is inlined there.
std::vector<InlineCall> InlineCallsAt(Dwfl_Module* module, std::uint64_t address);

}  // namespace nvse::triage

#endif  // NVSE_COLLECTOR_TRIAGE_INLINE_CALLS_H_
