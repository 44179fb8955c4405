// pthread_create, as this library sees it: the C library's own function, and while the crash
// hook is installed a wrapper around the new thread's start that gives it an alternate signal
// stack for its life. A program that links the library (or its objects) resolves
// pthread_create here first; the real one is found as the next definition.
//
// Sanitizer runtimes intercept pthread_create themselves and must see every thread, so under
// them the library leaves thread creation alone (threads started later then have no alternate
// stack of their own).
#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>

#include <atomic>
#include <new>

#include "platform/crash/alternate_stack.h"

namespace nvse::platform {
namespace {

std::atomic<bool> g_hookOn{false};

}  // namespace

void SetThreadStartHook(bool on) {
    g_hookOn.store(on, std::memory_order_release);
}

bool ThreadStartHookIsOn() {
    return g_hookOn.load(std::memory_order_acquire);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
namespace {

using CreateFunction = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

struct ThreadStart {
    void* (*routine)(void*);
    void* argument;
};

// Undoes the alternate stack when the thread returns, exits or is cancelled.
struct AlternateStackScope {
    AlternateStackScope() { EnsureAlternateStack(); }
    ~AlternateStackScope() { ReleaseAlternateStack(); }
    AlternateStackScope(const AlternateStackScope&) = delete;
    AlternateStackScope& operator=(const AlternateStackScope&) = delete;
};

void* StartWithAlternateStack(void* parameter) {
    const ThreadStart start = *static_cast<ThreadStart*>(parameter);
    delete static_cast<ThreadStart*>(parameter);
    AlternateStackScope scope;
    return start.routine(start.argument);
}

CreateFunction RealCreate() {
    static const CreateFunction real =
        reinterpret_cast<CreateFunction>(::dlsym(RTLD_NEXT, "pthread_create"));
    return real;
}

}  // namespace
#endif
}  // namespace nvse::platform

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
extern "C" __attribute__((visibility("default"))) int pthread_create(
    pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*), void* argument) {
    using namespace nvse::platform;
    const CreateFunction real = RealCreate();
    if (real == nullptr) {
        return EAGAIN;
    }
    if (!ThreadStartHookIsOn()) {
        return real(thread, attributes, routine, argument);
    }
    auto* start = new (std::nothrow) ThreadStart{routine, argument};
    if (start == nullptr) {
        return real(thread, attributes, routine, argument);
    }
    const int result = real(thread, attributes, &StartWithAlternateStack, start);
    if (result != 0) {
        delete start;
    }
    return result;
}
#endif
