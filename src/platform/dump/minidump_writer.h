// Writes a minidump of this process, or of another process from outside: the standard
// minidump format in the Linux flavour that crash tools read (lldb, Breakpad's
// minidump_stackwalk).
//
// The parts: process_snapshot (the process read: threads, mappings, modules, /proc facts),
// memory_plan (which memory, a pure function), one writer per stream (*_writer), and
// minidump_builder, which runs them in the file's order.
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

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "platform/dump/dump_types.h"
#include "platform/modules/module_list.h"

namespace nvse::platform {

// Called on the calling thread, before the dump is written, once for every module that the
// dump lists, in the dump's order, with the module as enumerated (full path).
using DumpModuleCallback = void (*)(void* parameter, const LoadedModule& module);

struct DumpOptions {
    std::uint32_t type = 0;  // DumpTypeFlags
    // The exception to record; the calling thread is the faulting thread.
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

// A dump of another process, written from outside: by a reporter process that the crashed
// process started and allowed to trace it (prctl(PR_SET_PTRACER)) while it waits in its
// signal handler. The same streams as above; the modules are read from /proc/<pid>/maps and
// the ELF headers in the process's memory (see EnumerateModulesOfProcess).
struct ProcessDumpOptions {
    pid_t pid = 0;                     // the process to dump (not this one)
    pid_t crashingThread = 0;          // its faulting thread: the exception stream's thread
    DumpException exception;           // code, address, parameters, signal; .context is unused
    std::uint64_t contextAddress = 0;  // address of the faulting thread's ucontext_t in the
                                       // target's memory; 0: its registers come from ptrace
    std::uint32_t type = 0;            // DumpTypeFlags
    bool includeEnvironment = false;
    // How long stopping the process's threads may take in all; a thread that does not stop
    // in time is left out (and named in missing).
    int timeoutMilliseconds = 120000;
    DumpModuleCallback moduleCallback = nullptr;  // each module the dump lists, in its order
    void* callbackParameter = nullptr;
};
// Creates path (0600, never through a link) and writes a dump of another process, which the
// caller may trace. Its threads are stopped while it is read and let go afterwards. The dump
// has an exception stream when crashingThread is not 0. When the process cannot be traced
// (no such process, refused, this process itself) nothing is written, the file is removed
// and missing says why. Runs on the calling thread and uses the heap: not for a signal
// handler.
DumpResult WriteMinidumpOfProcess(const std::string& path, const ProcessDumpOptions& options);

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_DUMP_MINIDUMP_WRITER_H_
