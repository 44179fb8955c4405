/*
 * Turns a fatal signal's siginfo_t and ucontext_t into a CrashRecord without heap or locks.
 * CrashRecordFrom copies the signal code and si_addr, drops the fault address when a process sent
 * the signal, and takes the instruction pointer from RIP. It then picks the code by signal:
 * SIGSEGV and SIGBUS go through DescribeAccess, SIGFPE maps its si_code, and SIGTRAP separates
 * single-step from breakpoint and moves the address back onto an int3.
 */
#include "platform/crash/crash_record.h"

#include <signal.h>
#include <ucontext.h>

namespace nvse::platform {
namespace {

// Page-fault error bits the kernel passes in the context's error word.
constexpr std::uint64_t kFaultWrite = 0x2;
constexpr std::uint64_t kFaultInstructionFetch = 0x10;
// A fault this close to the stack pointer is the stack running into its guard area.
constexpr std::uint64_t kStackReach = 64 * 1024;
constexpr std::uint8_t kInt3 = 0xCC;

// Unknown si_codes fall to the default branch, and so does 0, which process-sent signals pass.
std::uint32_t FloatingPointCode(int signalCode) {
    switch (signalCode) {
        case FPE_INTDIV:
            return kCodeIntegerDivideByZero;
        case FPE_INTOVF:
            return 0xC0000095;
        case FPE_FLTDIV:
            return 0xC000008E;
        case FPE_FLTOVF:
            return 0xC0000091;
        case FPE_FLTUND:
            return 0xC0000093;
        case FPE_FLTRES:
            return 0xC000008F;
        case FPE_FLTSUB:
            return 0xC000008C;
        default:
            return 0xC0000090;  // invalid operation
    }
}

std::uint64_t AccessKind(const ucontext_t* context) {
    if (context == nullptr) {
        return kAccessRead;
    }
    // The execute bit is checked before the write bit, so an instruction-fetch fault reports
    // kAccessExecute whatever the write bit says.
    const auto error = static_cast<std::uint64_t>(context->uc_mcontext.gregs[REG_ERR]);
    if ((error & kFaultInstructionFetch) != 0) {
        return kAccessExecute;
    }
    return (error & kFaultWrite) != 0 ? kAccessWrite : kAccessRead;
}

bool NearStackPointer(std::uint64_t fault, const ucontext_t* context) {
    if (context == nullptr || fault == 0) {
        return false;
    }
    const auto sp = static_cast<std::uint64_t>(context->uc_mcontext.gregs[REG_RSP]);
    // With sp 0x70000000 and a fault 4 KiB below it, both bounds hold, so the fault counts as a
    // stack overflow.
    return fault + kStackReach >= sp && fault <= sp + kStackReach;
}

void DescribeAccess(CrashRecord& record, const ucontext_t* context) {
    // A sent signal has no real fault address, so it gets the code and no parameters.
    if (record.sentByProcess) {
        record.code = kCodeAccessViolation;
        return;
    }
    if (record.signalNumber == SIGSEGV && NearStackPointer(record.faultAddress, context)) {
        record.code = kCodeStackOverflow;
        return;
    }
    record.code = kCodeAccessViolation;
    // Only this path fills the parameters; stack overflows and sent signals keep parameterCount 0.
    record.parameterCount = 2;
    record.parameters[0] = AccessKind(context);
    record.parameters[1] = record.faultAddress;
}

// int3 reports the instruction after itself; the record names the int3.
std::uint64_t BreakpointAddress(std::uint64_t pc, int signalCode) {
    if (pc == 0 || (signalCode != SI_KERNEL && signalCode != TRAP_BRKPT)) {
        return pc;
    }
    // With an int3 at 0x1000 the trap reports 0x1001; the byte at 0x1000 is 0xCC, so 0x1000 is
    // returned.
    return *reinterpret_cast<const std::uint8_t*>(pc - 1) == kInt3 ? pc - 1 : pc;
}

}  // namespace

CrashRecord CrashRecordFrom(int signalNumber, const void* info, const void* context) {
    const auto* signal = static_cast<const siginfo_t*>(info);
    const auto* ucontext = static_cast<const ucontext_t*>(context);
    CrashRecord record;
    record.signalNumber = signalNumber;
    if (signal != nullptr) {
        record.signalCode = signal->si_code;
        // si_code at or below 0 (and SI_TKILL) means another process or this one sent it.
        record.sentByProcess = signal->si_code <= 0;
        record.faultAddress = reinterpret_cast<std::uint64_t>(signal->si_addr);
    }
    // si_addr of a sent signal is not a faulting address, so it is cleared before DescribeAccess
    // reads it.
    if (record.sentByProcess) {
        record.faultAddress = 0;
    }
    const std::uint64_t pc =
        ucontext != nullptr ? static_cast<std::uint64_t>(ucontext->uc_mcontext.gregs[REG_RIP]) : 0;
    record.address = pc;
    switch (signalNumber) {
        case SIGSEGV:
        case SIGBUS:
            DescribeAccess(record, ucontext);
            break;
        case SIGFPE:
            record.code =
                record.sentByProcess ? FloatingPointCode(0) : FloatingPointCode(record.signalCode);
            break;
        case SIGILL:
            record.code = kCodeIllegalInstruction;
            break;
        case SIGTRAP:
            record.code = record.signalCode == TRAP_TRACE ? kCodeSingleStep : kCodeBreakpoint;
            if (!record.sentByProcess) {
                // A sent SIGTRAP keeps pc, since no int3 raised it.
                record.address = BreakpointAddress(pc, record.signalCode);
            }
            break;
        default:
            // SIGABRT and any other signal get the abort code.
            record.code = kCodeAbort;
            break;
    }
    return record;
}

}  // namespace nvse::platform
