// The crash hook: the unhandled-exception filter, the host's crash callback and the one-report
// flag, and the hand-over of a crash to the reporter program.
#ifndef NVSE_API_CRASH_FILTER_H_
#define NVSE_API_CRASH_FILTER_H_

#include <atomic>
#include <cstdint>

#include "NVSendError20/NVSendError20.h"

// The host's crash callback (null when none) and whether a crash was handled already (set by
// the first one, never cleared).
extern UnhandledExceptionCallback g_pfnUECallback;
extern std::atomic<std::int32_t> g_bInUEFilter;

namespace nvse {

inline constexpr std::uint32_t kBreakpointCode = 0x80000003;
// How long a crashed process waits for its reporter outside a dialog, unless
// NVSE_CRASH_REPORT_TIMEOUT_MS says otherwise.
inline constexpr int kDefaultCrashReportTimeoutMilliseconds = 60000;

// Null pointers: 0 at once. Otherwise the disposition (0 for a breakpoint, else 1); the first
// exception of the process is reported (the callback may veto it): from a crash handler by the
// reporter program, otherwise by a send flow in this process.
int UnhandledExceptionFilterProc(ExceptionPointers* pointers);

void InstallCrashHook(UnhandledExceptionCallback callback);
void UninstallCrashHook();
// Writes the process state into the hand-over region (when the hook was installed once).
void RefreshCrashHandover();

}  // namespace nvse

#endif  // NVSE_API_CRASH_FILTER_H_
