// The signature that groups alike crashes: the exception name and the first frames of the
// crashing thread that belong to the host (not the C and C++ runtimes, not the loader, not the
// error reporting library), each reduced to its function name without parameters, or to its
// module when it has no name.
#ifndef NVSE_COLLECTOR_TRIAGE_CRASH_SIGNATURE_H_
#define NVSE_COLLECTOR_TRIAGE_CRASH_SIGNATURE_H_

#include <string>

#include "crash_analysis.h"

namespace nvse::triage {

inline constexpr int kSignatureFrames = 3;

std::string CrashSignature(const CrashAnalysis& analysis);

// A function name without its parameter list (and without a trailing " const").
std::string WithoutParameters(const std::string& function);

// True for modules of the system's runtimes and of the reporting library itself.
bool IsRuntimeModule(const std::string& module);

// The crashing thread's first host frame's function (or module), for lists.
std::string CrashingFunction(const CrashAnalysis& analysis);

}  // namespace nvse::triage

#endif  // NVSE_COLLECTOR_TRIAGE_CRASH_SIGNATURE_H_
