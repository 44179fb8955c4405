// The process's fatal-signal handlers (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP) and
// how a crashed process ends.
//
// The first thread that takes a fatal signal calls the crash handler; whatever the handler
// returns, the process then ends with that thread's signal: disposition 1 without a core (the
// process is made non-dumpable first, so neither a core file nor a core pipe sees it),
// disposition 0 with the signal's default action (core and debugger as usual). A thread that
// takes a fatal signal while another one is being handled gets only its disposition and waits
// for the process to end, for as long as the handling thread shows progress. A fatal signal
// on the handling thread itself (a crash in the handler or in a callback it runs) ends the
// process at once with the first signal. While the first crash is handled, a watchdog
// (SIGALRM, once a second) ends the process with the first signal when the handling thread
// has shown no progress for longer than the progress limit, so a callback that never returns
// cannot keep a crashed process alive. Nothing here allocates or takes a lock.
#ifndef NVSE_PLATFORM_CRASH_FATAL_SIGNALS_H_
#define NVSE_PLATFORM_CRASH_FATAL_SIGNALS_H_

#include <cstdint>

#include "platform/crash/crash_record.h"

namespace nvse::platform {

struct CrashEvent {
    CrashRecord record;
    void* context = nullptr;  // the faulting thread's ucontext_t
    int processId = 0;
    int threadId = 0;
};

// Both run on the crashing thread, inside the signal handler.
struct CrashHandlers {
    // Handles the first crash; returns the disposition (1 or 0).
    int (*handle)(const CrashEvent& event) = nullptr;
    // The disposition of a crash that is not handled.
    int (*dispositionOf)(const CrashEvent& event) = nullptr;
};

// Installs the handlers for the six signals (the previous handlers are dropped), gives the
// calling thread an alternate stack and turns on the thread-start hook. Installing again
// replaces the handlers.
bool InstallFatalSignalHandlers(const CrashHandlers& handlers);

// The default action for the six signals again; the thread-start hook off.
void RestoreDefaultSignalHandlers();

// Called by a handler that is still making progress (for example while it waits for a
// helper), so that threads waiting for the process to end keep waiting.
void ReportCrashProgress();

// How long a waiting thread, and the watchdog, give a handling thread without progress
// before they end the process.
void SetCrashProgressLimit(int milliseconds);

// Ends the process as a crash with signal: disposition 1 without a core, 0 default action.
[[noreturn]] void EndCrashedProcess(int signalNumber, int disposition);

// Removes a folder and the files in it, never following a link (safe in a signal handler).
void RemoveFolderFromHandler(const char* path);

// Monotonic milliseconds (safe in a signal handler).
std::int64_t CrashClockMilliseconds();

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_CRASH_FATAL_SIGNALS_H_
