// Names a frame: its module and offset, and the function, file and line where the module's
// symbols and debugging information have them (C++ names demangled).
#ifndef NVSE_COLLECTOR_TRIAGE_FRAME_NAMER_H_
#define NVSE_COLLECTOR_TRIAGE_FRAME_NAMER_H_

#include <cstdint>
#include <map>
#include <vector>

#include "crash_analysis.h"
#include "dwfl_session.h"
#include "inline_calls.h"
#include "minidump_file.h"
#include "stack_walker.h"

namespace nvse::triage {

class FrameNamer {
  public:
    FrameNamer(const MinidumpFile& dump, const DwflSession& session)
        : dump_(dump), session_(session) {}

    // first: the frame is the thread's context (its pc is the instruction itself, not a return
    // address).
    NamedFrame Name(const WalkedFrame& frame, bool first) const;
    // The frame, preceded by a frame of each call inlined at its address (innermost first,
    // marked inlined); the function's own frame then stands at the line of the outermost call.
    std::vector<NamedFrame> Names(const WalkedFrame& frame, bool first) const;

  private:
    // The calls inlined at an address, looked up once per address (the threads of a process
    // wait at a few places).
    const std::vector<InlineCall>& InlineCalls(std::uint64_t address) const;

    const MinidumpFile& dump_;
    const DwflSession& session_;
    mutable std::map<std::uint64_t, std::vector<InlineCall>> inlineCalls_;
};

std::string Demangle(const char* name);

}  // namespace nvse::triage

#endif  // NVSE_COLLECTOR_TRIAGE_FRAME_NAMER_H_
