// The host's idle callback: while the library waits on the calling thread (for a dialog's
// answer, for a transfer), it hands the thread back to the host every few tens of
// milliseconds, so that the host's own event loop keeps its windows painted and answering.
//
// Set and called on the thread that calls the library. Without a callback every wait is one
// plain wait, as before.
#ifndef NVSE_PLATFORM_PROCESS_IDLE_HOOK_H_
#define NVSE_PLATFORM_PROCESS_IDLE_HOOK_H_

namespace nvse::platform {

using IdleCallback = void (*)(void* context);

// The longest a wait runs before the callback gets a turn.
inline constexpr int kIdleSliceMs = 25;

// Replaces the callback; null removes it.
void SetIdleCallback(IdleCallback callback, void* context);
bool HasIdleCallback();
// Calls the callback once. A call made while the callback runs (the host called the library
// from inside it) does nothing: the callback is never nested in itself.
void RunIdleCallback();

// The slice of a wait of timeoutMs (-1: without limit) with leftMs still to go: the whole of it
// without a callback, else at most kIdleSliceMs.
int IdleSlice(int leftMs);

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_PROCESS_IDLE_HOOK_H_
