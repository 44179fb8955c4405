// The dump writer's vocabulary, shared by the process reading and the stream writers: the
// dump-type flags, the size limits and the exception to record.
#ifndef NVSE_PLATFORM_DUMP_DUMP_TYPES_H_
#define NVSE_PLATFORM_DUMP_DUMP_TYPES_H_

#include <cstdint>

namespace nvse::platform {

// The ten dump-type flags and what each means here.
enum DumpTypeFlags : std::uint32_t {
    // Writable load segments (.data, .bss) of every loaded module.
    kDumpWithDataSegs = 0x001,
    // Every readable private or anonymous mapping (code, data, heap, stacks, anonymous
    // mappings; not shared file mappings or devices), in a Memory64List so that more than
    // 4 GiB can be written. The other flags' memory is then written as well.
    kDumpWithFullMemory = 0x002,
    // No meaning here (ignored).
    kDumpWithHandleData = 0x004,
    // Stack words that do not point into any mapping are written as zero (stacks keep what
    // a backtrace needs and lose most data).
    kDumpFilterMemory = 0x008,
    // No meaning here: it only changes callback flags elsewhere (ignored).
    kDumpScanMemory = 0x010,
    // No meaning here: Linux keeps no record of unloaded objects (ignored).
    kDumpWithUnloadedModules = 0x020,
    // For every stack word that points into readable, non-executable memory, the bytes from
    // 256 before to 768 after it (within that mapping); at most kDumpIndirectLimit in all.
    kDumpWithIndirectlyReferencedMemory = 0x040,
    // Module names without their folders.
    kDumpFilterModulePaths = 0x080,
    // Each thread's control block and static TLS: 4 KiB either side of its thread pointer.
    kDumpWithProcessThreadData = 0x100,
    // Every readable and writable private or anonymous mapping (Memory64List).
    kDumpWithPrivateReadWriteMemory = 0x200,
};

inline constexpr std::uint32_t kDumpStackLimit = 256 * 1024;
inline constexpr std::uint32_t kDumpIndirectLimit = 4 * 1024 * 1024;

// An exception to record in the dump.
struct DumpException {
    // The library's exception code (0xC0000005 access violation, ...) and the record's
    // parameters (for an access violation: [0] the access kind, [1] the data address).
    std::uint32_t code = 0;
    std::uint64_t address = 0;  // the faulting instruction
    std::uint32_t parameterCount = 0;
    std::uint64_t parameters[15] = {};
    // The ucontext_t of the faulting thread (from the signal handler), or null: then the
    // faulting thread's current registers stand for it. Only the in-process writer reads it.
    const void* context = nullptr;
    // The fatal signal and its si_code. Linux crash tools read the exception stream as
    // signal, si_code and fault address, so that is what the dump's exception stream holds.
    // 0 derives the signal from code (see SignalForExceptionCode) and writes si_code 0.
    int signalNumber = 0;
    int signalCode = 0;
};

// The Linux signal that a library exception code stands for: access violation and stack
// overflow SIGSEGV, in-page error and misalignment SIGBUS, illegal and privileged instruction
// SIGILL, the arithmetic codes SIGFPE, breakpoint and single step SIGTRAP, 0x40000015 (fatal
// application exit) and 0xC0000409 (fail fast) SIGABRT. 0 for any other code.
int SignalForExceptionCode(std::uint32_t code);

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_DUMP_DUMP_TYPES_H_
