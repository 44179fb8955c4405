/*
 * Holds a single idle callback and its context in file-level state. RunIdleCallback calls it
 * without nesting, and IdleSlice cuts waits into short slices.
 */
#include "platform/process/idle_hook.h"

#include <algorithm>

namespace nvse::platform {
namespace {

IdleCallback g_idleCallback = nullptr;
void* g_idleContext = nullptr;
bool g_idleRunning = false;

}  // namespace

void SetIdleCallback(IdleCallback callback, void* context) {
    g_idleCallback = callback;
    // The context is cleared together with the callback.
    g_idleContext = callback != nullptr ? context : nullptr;
}

bool HasIdleCallback() {
    return g_idleCallback != nullptr;
}

void RunIdleCallback() {
    if (g_idleCallback == nullptr || g_idleRunning) {
        return;
    }
    g_idleRunning = true;
    const IdleCallback callback = g_idleCallback;
    void* const context = g_idleContext;
    // Exceptions are caught, so g_idleRunning is always cleared afterwards.
    try {
        callback(context);
    } catch (...) {
        // A host's exception has no way through the library's C interface; it ends here.
    }
    g_idleRunning = false;
}

int IdleSlice(int leftMs) {
    if (g_idleCallback == nullptr) {
        return leftMs;
    }
    // For example, 100 ms left gives 25, -1 gives 25, and 10 gives 10.
    return leftMs < 0 ? kIdleSliceMs : std::min(leftMs, kIdleSliceMs);
}

}  // namespace nvse::platform
