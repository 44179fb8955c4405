/*
 * Unwinds a thread one frame at a time. Walk loads the starting registers and repeatedly asks for
 * the caller: first from libdw call-frame information for the module the session maps the pc to,
 * then from the rbp chain, then from a scan of stack words. Results of the first two methods must
 * pass Plausible, but a scan result is taken as found. Stack memory comes from the minidump, while
 * frame tables and code bytes come from the session's modules. Each frame records the method that
 * found it, and the walk stops at 256 frames, at an undefined return address, or when all three
 * methods fail.
 */
#include "stack_walker.h"

#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
#include <gelf.h>
#include <libelf.h>

#include <cstdlib>
#include <memory>

#include "cfi_expression.h"

namespace nvse::triage {
namespace {

// Bounds the walk even when a damaged stack makes frames repeat.
constexpr std::size_t kMaxFrames = 256;
// The scan reads at most 64 words (512 bytes) above the context frame's stack pointer, and 40
// words (320 bytes) above later frames'.
constexpr int kScanWordsFirst = 64;  // after the thread's own context
constexpr int kScanWords = 40;
constexpr std::uint64_t kWord = 8;

struct FrameDeleter {
    // The frame that dwarf_cfi_addrframe hands back is released with free when the handle leaves
    // scope.
    void operator()(Dwarf_Frame* frame) const { std::free(frame); }
};
using FrameHandle = std::unique_ptr<Dwarf_Frame, FrameDeleter>;

enum class RuleResult { kValue, kUndefined, kSame, kFailed };

// Looks up reg's rule and, when it is an expression, evaluates it against the callee's registers,
// the dump and the CFA. An empty expression counts as kSame when ops stays null and as kUndefined
// otherwise; errors from libdw or the evaluator become kFailed.
RuleResult ApplyRule(Dwarf_Frame* frame, int reg, const CfiInput& input, std::uint64_t& value) {
    Dwarf_Op memory[3];
    Dwarf_Op* ops = nullptr;
    std::size_t count = 0;
    if (dwarf_frame_register(frame, reg, memory, &ops, &count) != 0) {
        return RuleResult::kFailed;
    }
    if (count == 0) {
        return ops == nullptr ? RuleResult::kSame : RuleResult::kUndefined;
    }
    const auto result = EvaluateRule(ops, count, input);
    if (!result) {
        return RuleResult::kFailed;
    }
    value = *result;
    return RuleResult::kValue;
}

// The caller's registers from one frame description; pc 0 when the return address is undefined
// there (the outermost frame).
std::optional<FrameRegisters> Unwind(Dwarf_Frame* frame, const FrameRegisters& callee,
                                     const MinidumpFile& dump) {
    Dwarf_Op* cfaOps = nullptr;
    std::size_t cfaCount = 0;
    // Without a CFA rule no other rule can be evaluated, so this description is not used.
    if (dwarf_frame_cfa(frame, &cfaOps, &cfaCount) != 0 || cfaCount == 0) {
        return std::nullopt;
    }
    // The CFA expression is evaluated with a CFA of 0, since it is what defines the CFA.
    const auto cfa = EvaluateExpression(cfaOps, cfaCount, CfiInput{callee, dump, 0});
    if (!cfa) {
        return std::nullopt;
    }
    const CfiInput input{callee, dump, *cfa};
    FrameRegisters caller;
    // dwarf_frame_info returns the number of the register that holds the return address in this
    // frame.
    const int returnRegister = dwarf_frame_info(frame, nullptr, nullptr, nullptr);
    // A register whose rule fails or is undefined is left unset in the caller rather than failing
    // the frame, unless it is the return-address register.
    for (int reg = 0; reg < kRegisterCount; ++reg) {
        std::uint64_t value = 0;
        const RuleResult rule = ApplyRule(frame, reg, input, value);
        if (rule == RuleResult::kValue) {
            caller.Set(reg, value);
        } else if (rule == RuleResult::kSame && callee.Has(reg) && reg != kRsp) {
            caller.Set(reg, callee.Get(reg));
        } else if (reg == returnRegister &&
                   (rule == RuleResult::kUndefined || rule == RuleResult::kFailed)) {
            if (rule == RuleResult::kFailed) {
                return std::nullopt;
            }
            // An undefined return address marks the outermost frame, and Walk stops on pc 0.
            caller.Set(kRip, 0);
            return caller;
        }
    }
    // When the return address is held in another register, its recovered value becomes the
    // caller's pc.
    if (returnRegister != kRip && returnRegister >= 0 && returnRegister < kRegisterCount) {
        if (!caller.Has(returnRegister)) {
            return std::nullopt;
        }
        caller.Set(kRip, caller.Get(returnRegister));
    }
    if (!caller.Has(kRip)) {
        return std::nullopt;
    }
    caller.Set(kRsp, *cfa);
    return caller;
}

// Tests the bytes that end just before a presumed return address for a call encoding; available is
// how many section bytes precede it. Only byte patterns are matched, so data that merely looks
// like a call also passes.
bool IsCallBefore(const unsigned char* code, std::size_t available) {
    // call rel32: e8 xx xx xx xx
    if (available >= 5 && code[available - 5] == 0xE8) {
        return true;
    }
    // call r/m64: ff /2, 2 to 7 bytes long (register, [reg], disp8, SIB, disp32, RIP-relative)
    for (std::size_t length = 2; length <= 7 && length <= available; ++length) {
        const unsigned char* at = code + available - length;
        // ff followed by a ModRM byte whose reg field is 2 is an indirect call: ff d0 (call rax)
        // gives (0xd0 >> 3) & 7 = 2.
        if (at[0] == 0xFF && ((at[1] >> 3) & 7) == 2) {
            return true;
        }
    }
    return false;
}

}  // namespace

const char* TrustName(FrameTrust trust) {
    switch (trust) {
        case FrameTrust::kContext:
            return "context";
        case FrameTrust::kCallFrameInfo:
            return "cfi";
        case FrameTrust::kFramePointer:
            return "frame pointer";
        case FrameTrust::kScan:
            return "scan";
    }
    return "";
}

std::vector<WalkedFrame> StackWalker::Walk(const Registers& start) const {
    FrameRegisters frame;
    for (int reg = 0; reg < kRegisterCount; ++reg) {
        frame.Set(reg, start[static_cast<std::size_t>(reg)]);
    }
    // The first frame is the context itself, with the instruction it was executing.
    std::vector<WalkedFrame> frames{{frame.Get(kRip), FrameTrust::kContext}};
    while (frames.size() < kMaxFrames) {
        // Only the context frame has its pc used unadjusted by the CFI lookup and gets the deeper
        // scan.
        const bool first = frames.size() == 1;
        std::optional<FrameRegisters> caller = ByCallFrameInfo(frame, first);
        FrameTrust trust = FrameTrust::kCallFrameInfo;
        // A CFI result with pc 0 ends the walk outright, without trying the other methods.
        if (caller && caller->Get(kRip) == 0) {
            break;  // the outermost frame
        }
        if (!caller || !Plausible(frame, *caller)) {
            caller = ByFramePointer(frame);
            trust = FrameTrust::kFramePointer;
        }
        if (!caller || !Plausible(frame, *caller)) {
            // The scan's result is not checked by Plausible; finding a word just after a call
            // instruction is its own test.
            caller = ByScan(frame, first);
            trust = FrameTrust::kScan;
        }
        if (!caller) {
            break;
        }
        frames.push_back({caller->Get(kRip), trust});
        frame = *caller;
    }
    return frames;
}

std::optional<FrameRegisters> StackWalker::ByCallFrameInfo(const FrameRegisters& callee,
                                                           bool first) const {
    // A return address points after the call: the call itself is one byte before.
    const std::uint64_t pc = callee.Get(kRip) - (first ? 0 : 1);
    Dwfl_Module* module = session_.ModuleAt(pc);
    if (module == nullptr) {
        return std::nullopt;
    }
    // .eh_frame is tried before .debug_frame, and a table whose rules fail to unwind falls through
    // to the next.
    for (const bool eh : {true, false}) {
        Dwarf_Addr bias = 0;
        Dwarf_CFI* cfi =
            eh ? dwfl_module_eh_cfi(module, &bias) : dwfl_module_dwarf_cfi(module, &bias);
        Dwarf_Frame* raw = nullptr;
        // The tables are keyed by addresses relative to the module's load bias.
        if (cfi == nullptr || dwarf_cfi_addrframe(cfi, pc - bias, &raw) != 0) {
            continue;
        }
        const FrameHandle frame(raw);
        if (auto caller = Unwind(frame.get(), callee, dump_)) {
            return caller;
        }
    }
    return std::nullopt;
}

std::optional<FrameRegisters> StackWalker::ByFramePointer(const FrameRegisters& callee) const {
    if (!callee.Has(kRbp)) {
        return std::nullopt;
    }
    const std::uint64_t rbp = callee.Get(kRbp);
    std::uint64_t savedRbp = 0;
    std::uint64_t returnAddress = 0;
    // With a standard prologue, [rbp] holds the caller's rbp and [rbp + 8] the return address: rbp
    // 0x7ffe1000 reads 0x7ffe1000 and 0x7ffe1008 and gives a caller rsp of 0x7ffe1010.
    if (!dump_.ReadMemory(rbp, &savedRbp, sizeof savedRbp) ||
        !dump_.ReadMemory(rbp + kWord, &returnAddress, sizeof returnAddress)) {
        return std::nullopt;
    }
    // Only rbp, rsp and rip are known for the caller, so a later CFI step that needs any other
    // register leaves it unset.
    FrameRegisters caller;
    caller.Set(kRbp, savedRbp);
    caller.Set(kRsp, rbp + 2 * kWord);
    caller.Set(kRip, returnAddress);
    return caller;
}

std::optional<FrameRegisters> StackWalker::ByScan(const FrameRegisters& callee, bool first) const {
    if (!callee.Has(kRsp)) {
        return std::nullopt;
    }
    const int words = first ? kScanWordsFirst : kScanWords;
    // The callee's own frame holds at least its return address: the scan starts at its stack
    // pointer when it is the thread's context, one word above otherwise.
    const std::uint64_t from = callee.Get(kRsp);
    for (int i = 0; i < words; ++i) {
        const std::uint64_t slot = from + static_cast<std::uint64_t>(i) * kWord;
        std::uint64_t value = 0;
        // An unreadable word ends the scan rather than skipping ahead.
        if (!dump_.ReadMemory(slot, &value, sizeof value)) {
            return std::nullopt;
        }
        if (!LooksLikeReturnAddress(value)) {
            continue;
        }
        FrameRegisters caller;
        caller.Set(kRip, value);
        // The caller resumes with the return address popped: slot 0x7ffe0ff8 gives rsp 0x7ffe1000.
        caller.Set(kRsp, slot + kWord);
        // rbp is kept only when it points above the found slot, where the caller's frame lies;
        // otherwise it stays unknown.
        if (callee.Has(kRbp) && callee.Get(kRbp) > slot) {
            caller.Set(kRbp, callee.Get(kRbp));
        }
        return caller;
    }
    return std::nullopt;
}

bool StackWalker::LooksLikeReturnAddress(std::uint64_t address) const {
    Dwfl_Module* module = session_.ModuleAt(address);
    if (module == nullptr) {
        return false;
    }
    Dwarf_Addr offset = address;
    Dwarf_Addr bias = 0;
    // Converts address to an offset within its ELF section and returns that section.
    Elf_Scn* section = dwfl_module_address_section(module, &offset, &bias);
    GElf_Shdr header;
    if (section == nullptr || gelf_getshdr(section, &header) == nullptr ||
        (header.sh_flags & SHF_EXECINSTR) == 0) {
        return false;
    }
    Elf_Data* data = elf_getdata(section, nullptr);
    // The offset must lie inside the section's data, with at least two code bytes before it, the
    // length of the shortest call tested.
    if (data == nullptr || data->d_buf == nullptr || offset > data->d_size || offset < 2) {
        return false;
    }
    const auto* code = static_cast<const unsigned char*>(data->d_buf);
    return IsCallBefore(code, static_cast<std::size_t>(offset));
}

bool StackWalker::Plausible(const FrameRegisters& callee, const FrameRegisters& caller) const {
    if (!caller.Has(kRip) || !caller.Has(kRsp) || caller.Get(kRip) == 0) {
        return false;
    }
    // Stacks grow down: a caller's frame lies above its callee's.
    if (caller.Get(kRsp) <= callee.Get(kRsp)) {
        return false;
    }
    // The return address must fall inside a module the dump lists.
    return dump_.ModuleAt(caller.Get(kRip)) != nullptr;
}

}  // namespace nvse::triage
