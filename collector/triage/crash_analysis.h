// What the triage of one dump found: the exception, and every thread's frames with names.
#ifndef NVSE_COLLECTOR_TRIAGE_CRASH_ANALYSIS_H_
#define NVSE_COLLECTOR_TRIAGE_CRASH_ANALYSIS_H_

#include <cstdint>
#include <string>
#include <vector>

namespace nvse::triage {

struct NamedFrame {
    std::uint64_t pc = 0;
    std::string module;  // the module's file name (no folder); empty when no module holds pc
    std::uint64_t moduleOffset = 0;
    std::string function;  // demangled; empty when no symbol covers pc
    std::string file;
    int line = 0;
    std::string trust;     // how the frame was found: context, cfi, frame pointer, scan
    bool inlined = false;  // a call the compiler inlined at this address (no frame of its own)
};

struct ThreadStack {
    std::uint32_t tid = 0;
    bool crashed = false;
    std::vector<NamedFrame> frames;
};

struct CrashAnalysis {
    bool walked = false;
    std::string reason;     // why the dump could not be walked
    std::string exception;  // e.g. SIGSEGV
    std::uint64_t crashAddress = 0;
    std::vector<ThreadStack> threads;  // the crashing thread first
};

}  // namespace nvse::triage

#endif  // NVSE_COLLECTOR_TRIAGE_CRASH_ANALYSIS_H_
