// Writes a minidump of this process: the standard minidump format in the Linux flavour that
// crash tools read (lldb, Breakpad's minidump_stackwalk).
//
// Contents: every thread with its registers (AMD64 context) and its stack (from the stack
// pointer, less the 128-byte red zone, up to the end of the stack mapping, at most
// kDumpStackLimit bytes); the loaded modules with their build IDs (CodeView "BpEL" records,
// which lldb and Breakpad's tools both read; a module without a build ID gets no CodeView
// record, so that tools match it by its path);
// the exception with the faulting thread's context when one is given; the system (AMD64,
// Linux 0x8201, processor count, uname text); the process id and times; the Linux streams
// (/proc/cpuinfo, status, lsb-release or os-release, cmdline, auxv, maps; environ only when
// asked for); memory as the dump type asks.
//
// How: a helper process (a raw clone of this one, so no fork handlers run) stops every thread
// with ptrace, reads registers and memory, writes the file and lets the threads go. The
// writing thread waits for it, with a time-out after which the helper is killed. While it
// waits it is stopped too, so its own registers show it inside that wait; with an exception
// its entry carries the faulting context instead.
//
// When ptrace is refused (another tracer, a sandbox, Yama) the dump still holds the calling
// thread (registers taken in-process) and everything that does not need the other threads;
// the result's missing text says what was left out.
//
// Signal safety: the helper process uses no heap, no locks and no stdio (only system calls
// and memory mapped before the clone), so it works whatever state the host's threads were
// in. The calling side is kept short but is not async-signal-safe: it enumerates the modules
// (dl_iterate_phdr takes the loader's lock; the list is allocated) and calls the module
// callback. From a crash handler that is safe unless the crash happened inside the loader or
// the allocator. One dump at a time per process.
#ifndef NVSE_PLATFORM_DUMP_MINIDUMP_WRITER_H_
#define NVSE_PLATFORM_DUMP_MINIDUMP_WRITER_H_

#include <cstdint>
#include <string>

#include "platform/modules/module_list.h"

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

// An exception to record in the dump; the calling thread is the faulting thread.
struct DumpException {
    // The library's exception code (0xC0000005 access violation, ...) and the record's
    // parameters (for an access violation: [0] the access kind, [1] the data address).
    std::uint32_t code = 0;
    std::uint64_t address = 0;  // the faulting instruction
    std::uint32_t parameterCount = 0;
    std::uint64_t parameters[15] = {};
    // The ucontext_t of the faulting thread (from the signal handler), or null: then the
    // calling thread's current registers stand for it.
    const void* context = nullptr;
    // The fatal signal and its si_code. Linux crash tools read the exception stream as
    // signal, si_code and fault address, so that is what the dump's exception stream holds.
    // 0 derives the signal from code (see SignalForExceptionCode) and writes si_code 0.
    int signalNumber = 0;
    int signalCode = 0;
};

// Called on the calling thread, before the dump is written, once for every module that the
// dump lists, in the dump's order, with the module as enumerated (full path).
using DumpModuleCallback = void (*)(void* parameter, const LoadedModule& module);

struct DumpOptions {
    std::uint32_t type = 0;  // DumpTypeFlags
    const DumpException* exception = nullptr;
    DumpModuleCallback moduleCallback = nullptr;
    void* callbackParameter = nullptr;
    // /proc/<pid>/environ may hold secrets (tokens, passwords), so it is left out unless
    // asked for. Without it the environment strings on the main thread's stack are written
    // as zeros too (a full-memory dump still holds copies the process made of them).
    bool includeEnvironment = false;
    // Behave as if ptrace were refused (for tests and for hosts that forbid tracing).
    bool forbidPtrace = false;
    // How long the calling thread waits for the helper process.
    int timeoutMilliseconds = 120000;
};

struct DumpResult {
    bool written = false;  // a well-formed dump file was written
    // What the dump lacks and why, one item per line; empty when the dump is complete.
    std::string missing;
};

// Creates path (mode 0600, never through a symbolic link; an existing file is replaced) and
// writes the dump of this process into it.
DumpResult WriteMinidump(const std::string& path, const DumpOptions& options);

// The Linux signal that a library exception code stands for: access violation and stack
// overflow SIGSEGV, in-page error and misalignment SIGBUS, illegal and privileged instruction
// SIGILL, the arithmetic codes SIGFPE, breakpoint and single step SIGTRAP, 0x40000015 (fatal
// application exit) and 0xC0000409 (fail fast) SIGABRT. 0 for any other code.
int SignalForExceptionCode(std::uint32_t code);

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_DUMP_MINIDUMP_WRITER_H_
