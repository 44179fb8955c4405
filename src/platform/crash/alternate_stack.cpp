#include "platform/crash/alternate_stack.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/ucontext.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace nvse::platform {
namespace {

// The stack this code mapped for the calling thread (the whole mapping, guard page included).
thread_local void* t_mapping = nullptr;

std::size_t PageSize() {
    static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return page;
}

bool HasAlternateStack() {
    stack_t current{};
    if (::sigaltstack(nullptr, &current) != 0) {
        return false;
    }
    return (current.ss_flags & SS_DISABLE) == 0;
}

// Maps a stack with its guard page and makes it the calling thread's alternate stack (also
// given in *made); only system calls, so that a signal handler may use it. The mapping, or null.
void* MapAlternateStack(stack_t* made = nullptr) {
    const std::size_t guard = PageSize();
    void* mapping = ::mmap(nullptr, kAlternateStackSize + guard, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapping == MAP_FAILED) {
        return nullptr;
    }
    ::mprotect(mapping, guard, PROT_NONE);
    stack_t stack{};
    stack.ss_sp = static_cast<char*>(mapping) + guard;
    stack.ss_size = kAlternateStackSize;
    if (::sigaltstack(&stack, nullptr) != 0) {
        ::munmap(mapping, kAlternateStackSize + guard);
        return nullptr;
    }
    if (made != nullptr) {
        *made = stack;
    }
    return mapping;
}

// --- The main thread, asked from another thread ---------------------------------------------

constexpr int kAnswerWaitMilliseconds = 500;

std::atomic<int> g_mainThreadAnswer{0};  // 1: has a stack now, -1: could not make one

void OnStackRequest(int, siginfo_t* info, void* context) {
    // Only this process's own request counts; the signal is otherwise unused here.
    if (info->si_code != SI_TKILL || info->si_pid != ::getpid()) {
        return;
    }
    const int interruptedError = errno;
    stack_t made{};
    const bool ready = HasAlternateStack() || MapAlternateStack(&made) != nullptr;
    // The return from a handler puts back the alternate stack the thread had when the signal
    // came (kept in the signal's context): the new one must be written there to stay.
    if (made.ss_sp != nullptr) {
        static_cast<ucontext_t*>(context)->uc_stack = made;
    }
    g_mainThreadAnswer.store(ready ? 1 : -1);
    errno = interruptedError;
}

// The signals the main thread blocks, from its status file (the SigBlk mask); all of them
// when it cannot be read or the main thread has ended.
std::uint64_t MainThreadBlockedSignals() {
    constexpr std::uint64_t kAll = ~std::uint64_t{0};
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/status", static_cast<int>(::getpid()));
    const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return kAll;
    }
    char text[4096];
    const ssize_t count = ::read(descriptor, text, sizeof text - 1);
    ::close(descriptor);
    if (count <= 0) {
        return kAll;
    }
    text[count] = '\0';
    const char* blocked = std::strstr(text, "\nSigBlk:");
    if (blocked == nullptr || std::strstr(text, "\nState:\tZ") != nullptr) {
        return kAll;
    }
    return std::strtoull(blocked + 8, nullptr, 16);
}

bool BlocksEveryRealTimeSignal(std::uint64_t blocked) {
    const std::uint64_t realTime = ~std::uint64_t{0} << (SIGRTMIN - 1);
    return (blocked & realTime) == realTime;
}

// The main thread's blocked signals once it is not blocking them all: it does so for a moment
// while it starts a thread, which is often just when this is asked.
std::uint64_t MainThreadSettledBlockedSignals() {
    constexpr int kLooks = 50;
    const timespec pause{0, 1000 * 1000};
    std::uint64_t blocked = MainThreadBlockedSignals();
    for (int look = 1; look < kLooks && BlocksEveryRealTimeSignal(blocked); ++look) {
        ::nanosleep(&pause, nullptr);
        blocked = MainThreadBlockedSignals();
    }
    return blocked;
}

// A real-time signal the process leaves at its default action and the main thread does not
// block, with the request handler installed for it; 0 when there is none.
int TakeRequestSignal(struct sigaction& previous) {
    const std::uint64_t blocked = MainThreadSettledBlockedSignals();
    for (int candidate = SIGRTMAX; candidate >= SIGRTMIN; --candidate) {
        if ((blocked >> (candidate - 1)) & 1) {
            continue;
        }
        if (::sigaction(candidate, nullptr, &previous) != 0 ||
            (previous.sa_flags & SA_SIGINFO) != 0 || previous.sa_handler != SIG_DFL) {
            continue;
        }
        struct sigaction request {};
        request.sa_sigaction = &OnStackRequest;
        request.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&request.sa_mask);
        if (::sigaction(candidate, &request, nullptr) == 0) {
            return candidate;
        }
    }
    return 0;
}

bool WaitForMainThreadAnswer() {
    const timespec pause{0, 200 * 1000};
    for (int waited = 0; waited < kAnswerWaitMilliseconds * 5; ++waited) {
        const int answer = g_mainThreadAnswer.load();
        if (answer != 0) {
            return answer > 0;
        }
        ::nanosleep(&pause, nullptr);
    }
    return false;
}

}  // namespace

bool EnsureAlternateStack() {
    if (HasAlternateStack()) {
        return true;
    }
    void* mapping = MapAlternateStack();
    if (mapping == nullptr) {
        return false;
    }
    t_mapping = mapping;
    return true;
}

bool EnsureMainThreadAlternateStack() {
    static std::atomic<bool> done{false};
    if (done.load()) {
        return true;
    }
    const int pid = ::getpid();
    if (::syscall(SYS_gettid) == pid) {
        done.store(EnsureAlternateStack());
        return done.load();
    }
    PageSize();  // made here, so that the handler only reads it
    struct sigaction previous {};
    const int request = TakeRequestSignal(previous);
    if (request == 0) {
        return false;
    }
    g_mainThreadAnswer.store(0);
    if (::syscall(SYS_tgkill, pid, pid, request) != 0) {
        ::sigaction(request, &previous, nullptr);
        return false;
    }
    const bool answered = WaitForMainThreadAnswer();
    // Without an answer the signal may still be pending: the handler stays, so that it is
    // taken harmlessly whenever it comes.
    if (answered || g_mainThreadAnswer.load() != 0) {
        ::sigaction(request, &previous, nullptr);
    }
    done.store(answered);
    return answered;
}

void ReleaseAlternateStack() {
    if (t_mapping == nullptr) {
        return;
    }
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    ::munmap(t_mapping, kAlternateStackSize + PageSize());
    t_mapping = nullptr;
}

}  // namespace nvse::platform
