// Walks one thread's stack from its registers the way crash tools do: the module's call-frame
// information (.eh_frame, then .debug_frame) first, the frame-pointer chain when there is none,
// and a careful scan of the stack (a word that returns just after a call instruction in a
// module's code) when both fail.
#ifndef NVSE_COLLECTOR_TRIAGE_STACK_WALKER_H_
#define NVSE_COLLECTOR_TRIAGE_STACK_WALKER_H_

#include <cstdint>
#include <optional>
#include <vector>

#include "dwfl_session.h"
#include "frame_registers.h"
#include "minidump_file.h"

namespace nvse::triage {

enum class FrameTrust { kContext, kCallFrameInfo, kFramePointer, kScan };

struct WalkedFrame {
    std::uint64_t pc = 0;  // the instruction (first frame) or the return address (callers)
    FrameTrust trust = FrameTrust::kContext;
};

class StackWalker {
  public:
    StackWalker(const MinidumpFile& dump, const DwflSession& session)
        : dump_(dump), session_(session) {}

    std::vector<WalkedFrame> Walk(const Registers& start) const;

  private:
    // nullopt: this method does not apply; a frame with pc 0: the stack ends here.
    std::optional<FrameRegisters> ByCallFrameInfo(const FrameRegisters& callee, bool first) const;
    std::optional<FrameRegisters> ByFramePointer(const FrameRegisters& callee) const;
    std::optional<FrameRegisters> ByScan(const FrameRegisters& callee, bool first) const;
    // A return address: inside a module's code, just after a call instruction.
    bool LooksLikeReturnAddress(std::uint64_t address) const;
    bool Plausible(const FrameRegisters& callee, const FrameRegisters& caller) const;

    const MinidumpFile& dump_;
    const DwflSession& session_;
};

const char* TrustName(FrameTrust trust);

}  // namespace nvse::triage

#endif  // NVSE_COLLECTOR_TRIAGE_STACK_WALKER_H_
