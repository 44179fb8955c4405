// Alternate signal stacks, so that a fatal-signal handler can run on a thread whose own stack
// is used up.
#ifndef NVSE_PLATFORM_CRASH_ALTERNATE_STACK_H_
#define NVSE_PLATFORM_CRASH_ALTERNATE_STACK_H_

#include <cstddef>

namespace nvse::platform {

// Room for the crash handler and the host's crash callback, which run on it.
inline constexpr std::size_t kAlternateStackSize = 256 * 1024;

// Gives the calling thread an alternate signal stack (a private mapping with a guard page
// below it) unless it already has one, ours or the host's. False when none could be set.
bool EnsureAlternateStack();

// Gives the process's main thread an alternate signal stack when it has none, also when called
// from another thread: sigaltstack only acts on the calling thread, so the main thread is asked
// to make its own with a real-time signal that nothing else in the process handles or blocks
// there, and the caller waits for it (bounded). A system call the main thread is blocked in
// then returns early with EINTR unless it restarts. False when it could not be done (every
// such signal in use, the main thread blocking them, or no answer in time).
bool EnsureMainThreadAlternateStack();

// Takes away and unmaps the calling thread's alternate stack when EnsureAlternateStack made it.
void ReleaseAlternateStack();

// Starting threads: while the hook is on, every thread the process starts through
// pthread_create gets an alternate stack of its own for its whole life. Off, thread creation
// costs one extra call.
void SetThreadStartHook(bool on);
bool ThreadStartHookIsOn();

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_CRASH_ALTERNATE_STACK_H_
