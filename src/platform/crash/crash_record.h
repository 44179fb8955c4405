// What a fatal signal says about the fault, in the library's exception code table: the code,
// the faulting instruction and, for an access violation, the access kind and the data address.
// Built inside a signal handler: no heap, no locks.
#ifndef NVSE_PLATFORM_CRASH_CRASH_RECORD_H_
#define NVSE_PLATFORM_CRASH_CRASH_RECORD_H_

#include <cstdint>

namespace nvse::platform {

inline constexpr std::uint32_t kCodeAccessViolation = 0xC0000005;
inline constexpr std::uint32_t kCodeStackOverflow = 0xC00000FD;
inline constexpr std::uint32_t kCodeIllegalInstruction = 0xC000001D;
inline constexpr std::uint32_t kCodeIntegerDivideByZero = 0xC0000094;
inline constexpr std::uint32_t kCodeBreakpoint = 0x80000003;
inline constexpr std::uint32_t kCodeSingleStep = 0x80000004;
// abort(): the code a fatal application exit has in the dump writer's table.
inline constexpr std::uint32_t kCodeAbort = 0x40000015;

// Access kinds of an access violation (information word 0).
inline constexpr std::uint64_t kAccessRead = 0;
inline constexpr std::uint64_t kAccessWrite = 1;
inline constexpr std::uint64_t kAccessExecute = 8;

struct CrashRecord {
    std::uint32_t code = 0;
    std::uint64_t address = 0;  // the faulting instruction
    std::uint32_t parameterCount = 0;
    std::uint64_t parameters[2] = {};  // access kind, data address (access violations only)
    int signalNumber = 0;
    int signalCode = 0;
    std::uint64_t faultAddress = 0;  // si_addr
    bool sentByProcess = false;      // kill, raise, abort: not a fault of an instruction
};

// info and context are the handler's siginfo_t and ucontext_t (either may be null).
CrashRecord CrashRecordFrom(int signalNumber, const void* info, const void* context);

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_CRASH_CRASH_RECORD_H_
