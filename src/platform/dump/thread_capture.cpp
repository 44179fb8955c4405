/*
 * Stops every thread of a process with ptrace and captures its registers as minidump AMD64
 * contexts; it also turns a ucontext_t found in memory into such a context. StopAll lists
 * /proc/<pid>/task, seizes and interrupts each new thread, and repeats the listing to catch
 * threads created meanwhile. It then waits for each stop under a per-thread and an overall
 * deadline, and reads the general and floating-point registers into threads_. Seized threads stay
 * stopped until the ThreadStopper is destroyed, which detaches each one with any signal it stopped
 * on. lastError_ keeps the latest failure for StopAll to report when nothing was captured.
 */
#include "platform/dump/thread_capture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>

namespace nvse::platform {
namespace {

using minidump::ContextAmd64;

// How long one thread may take to reach its stop (a thread in an uninterruptible wait).
constexpr int kStopWaitMilliseconds = 2000;
// Limits how often the task list is reread, so a process that keeps creating threads cannot keep
// StopAll listing forever.
constexpr int kMaxTaskListLooks = 4;

// The record layout getdents64 returns. name runs past the struct as a NUL-terminated string, and
// length is the size of the whole record, used to step to the next one.
struct LinuxDirent64 {
    std::uint64_t inode;
    std::int64_t offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};

std::int64_t NowMilliseconds() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Uses the monotonic clock, so changes to the wall clock do not move the deadlines.
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void SleepOneMillisecond() {
    struct timespec pause = {0, 1000000};
    nanosleep(&pause, nullptr);
}

// Names with a non-digit, such as "." and "..", give 0, as does an empty name; callers skip 0.
pid_t ParseTid(const char* name) {
    pid_t value = 0;
    for (; *name != '\0'; ++name) {
        if (*name < '0' || *name > '9') {
            return 0;
        }
        value = value * 10 + (*name - '0');
    }
    return value;
}

void FillFromUserRegs(const user_regs_struct& regs, ContextAmd64* context) {
    context->contextFlags = minidump::kContextAmd64Full;
    context->cs = static_cast<std::uint16_t>(regs.cs);
    context->ds = static_cast<std::uint16_t>(regs.ds);
    context->es = static_cast<std::uint16_t>(regs.es);
    context->fs = static_cast<std::uint16_t>(regs.fs);
    context->gs = static_cast<std::uint16_t>(regs.gs);
    context->ss = static_cast<std::uint16_t>(regs.ss);
    context->eflags = static_cast<std::uint32_t>(regs.eflags);
    context->rax = regs.rax;
    context->rcx = regs.rcx;
    context->rdx = regs.rdx;
    context->rbx = regs.rbx;
    context->rsp = regs.rsp;
    context->rbp = regs.rbp;
    context->rsi = regs.rsi;
    context->rdi = regs.rdi;
    context->r8 = regs.r8;
    context->r9 = regs.r9;
    context->r10 = regs.r10;
    context->r11 = regs.r11;
    context->r12 = regs.r12;
    context->r13 = regs.r13;
    context->r14 = regs.r14;
    context->r15 = regs.r15;
    context->rip = regs.rip;
}

void FillFloatSave(const void* fxsave, ContextAmd64* context) {
    static_assert(sizeof(user_fpregs_struct) == sizeof(context->floatSave));
    // The 512-byte FXSAVE image is copied whole, and MXCSR is also copied out of its offset in
    // that image into the context's own field.
    std::memcpy(context->floatSave, fxsave, sizeof context->floatSave);
    std::memcpy(&context->mxCsr, context->floatSave + offsetof(user_fpregs_struct, mxcsr),
                sizeof context->mxCsr);
}

}  // namespace

bool ContextFromUcontext(const MemoryReader& reader, std::uint64_t address, ContextAmd64* context) {
    // The registers end with uc_mcontext; what follows may lie past the end of the mapping.
    ucontext_t uc;
    std::memset(&uc, 0, sizeof uc);
    // Succeeds once every byte before uc_sigmask has been read, because those bytes hold the
    // general registers and the fpregs pointer. The memset leaves the unread tail at zero.
    if (reader.Read(address, &uc, sizeof uc) < offsetof(ucontext_t, uc_sigmask)) {
        return false;
    }
    std::memset(context, 0, sizeof *context);
    const greg_t* g = uc.uc_mcontext.gregs;
    context->contextFlags = minidump::kContextAmd64Full;
    // Holds four 16-bit selectors, from low to high cs, gs, fs and ss. ds and es are not there and
    // stay zero from the memset.
    const auto csgsfs = static_cast<std::uint64_t>(g[REG_CSGSFS]);
    context->cs = static_cast<std::uint16_t>(csgsfs);
    context->gs = static_cast<std::uint16_t>(csgsfs >> 16);
    context->fs = static_cast<std::uint16_t>(csgsfs >> 32);
    context->ss = static_cast<std::uint16_t>(csgsfs >> 48);
    context->eflags = static_cast<std::uint32_t>(g[REG_EFL]);
    context->rax = static_cast<std::uint64_t>(g[REG_RAX]);
    context->rcx = static_cast<std::uint64_t>(g[REG_RCX]);
    context->rdx = static_cast<std::uint64_t>(g[REG_RDX]);
    context->rbx = static_cast<std::uint64_t>(g[REG_RBX]);
    context->rsp = static_cast<std::uint64_t>(g[REG_RSP]);
    context->rbp = static_cast<std::uint64_t>(g[REG_RBP]);
    context->rsi = static_cast<std::uint64_t>(g[REG_RSI]);
    context->rdi = static_cast<std::uint64_t>(g[REG_RDI]);
    context->r8 = static_cast<std::uint64_t>(g[REG_R8]);
    context->r9 = static_cast<std::uint64_t>(g[REG_R9]);
    context->r10 = static_cast<std::uint64_t>(g[REG_R10]);
    context->r11 = static_cast<std::uint64_t>(g[REG_R11]);
    context->r12 = static_cast<std::uint64_t>(g[REG_R12]);
    context->r13 = static_cast<std::uint64_t>(g[REG_R13]);
    context->r14 = static_cast<std::uint64_t>(g[REG_R14]);
    context->r15 = static_cast<std::uint64_t>(g[REG_R15]);
    context->rip = static_cast<std::uint64_t>(g[REG_RIP]);
    std::uint8_t fxsave[512];
    // fpregs points into the target's memory. If it is null or cannot be read in full, the
    // floating-point state stays zero, but the context still counts as read.
    const auto fpAddress = reinterpret_cast<std::uint64_t>(uc.uc_mcontext.fpregs);
    if (fpAddress != 0 && reader.Read(fpAddress, fxsave, sizeof fxsave) == sizeof fxsave) {
        FillFloatSave(fxsave, context);
    }
    return true;
}

ThreadStopper::~ThreadStopper() {
    // signalToDeliver is 0 after an interrupt stop, so such threads resume without a signal, while
    // a thread that stopped on a signal gets it back.
    for (const Seized& thread : seized_) {
        ptrace(PTRACE_DETACH, thread.tid, nullptr,
               reinterpret_cast<void*>(static_cast<std::intptr_t>(thread.signalToDeliver)));
    }
}

bool ThreadStopper::IsSeized(pid_t tid) const {
    for (const Seized& thread : seized_) {
        if (thread.tid == tid) {
            return true;
        }
    }
    return false;
}

// Seizes and interrupts the threads not seen before; returns how many were new.
int ThreadStopper::SeizeNewThreads() {
    char path[64];
    FormatWithNumber(path, sizeof path, "/proc/", static_cast<std::uint64_t>(pid_), "/task");
    const int directory = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) {
        // A missing task directory means the process is gone, which is reported as ESRCH.
        lastError_ = errno == ENOENT ? ESRCH : errno;  // no such process
        return 0;
    }
    int found = 0;
    alignas(8) char buffer[4096];
    for (;;) {
        // Reads the directory in batches until it returns 0 at the end or fails.
        const long got = syscall(SYS_getdents64, directory, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        for (long at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer + at);
            at += entry->length;
            const pid_t tid = ParseTid(entry->name);
            if (tid <= 0 || IsSeized(tid)) {
                continue;
            }
            // A thread that cannot be seized is skipped and only its error is kept. PTRACE_SEIZE
            // alone does not stop the thread, so PTRACE_INTERRUPT asks for the stop that
            // WaitForStop collects.
            if (ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) != 0) {
                lastError_ = errno;
                continue;
            }
            seized_.push_back({tid, 0, false});
            ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr);
            ++found;
        }
    }
    close(directory);
    return found;
}

bool ThreadStopper::WaitForStop(Seized* thread, std::int64_t deadline) {
    // Each thread waits at most 2000 ms and never past the overall deadline; if that deadline is
    // 500 ms away, the thread gets 500 ms.
    const std::int64_t ownDeadline = std::min(deadline, NowMilliseconds() + kStopWaitMilliseconds);
    for (;;) {
        int status = 0;
        // Polls with WNOHANG every millisecond rather than blocking, so that the deadline holds;
        // __WALL lets the wait see threads as well as the process leader.
        const pid_t result = waitpid(thread->tid, &status, __WALL | WNOHANG);
        if (result < 0 && errno == EINTR) {
            continue;
        }
        if (result < 0) {
            return false;
        }
        if (result == 0) {
            if (NowMilliseconds() >= ownDeadline) {
                return false;
            }
            SleepOneMillisecond();
            continue;
        }
        if (!WIFSTOPPED(status)) {
            return false;  // the thread ended meanwhile
        }
        // Under PTRACE_SEIZE an interrupt stop reports PTRACE_EVENT_STOP in the high bits of
        // status. Any other stop is a signal stop, and its signal is kept so the destructor
        // delivers it again.
        const bool interruptStop = (status >> 16) == PTRACE_EVENT_STOP;
        if (!interruptStop) {
            thread->signalToDeliver = WSTOPSIG(status);
        }
        thread->stopped = true;
        return true;
    }
}

bool ThreadStopper::ReadRegisters(pid_t tid, CapturedThread* thread) {
    user_regs_struct regs;
    if (ptrace(PTRACE_GETREGS, tid, nullptr, &regs) != 0) {
        return false;
    }
    thread->tid = tid;
    FillFromUserRegs(regs, &thread->context);
    // On x86-64, fs_base holds the thread pointer.
    thread->threadPointer = regs.fs_base;
    user_fpregs_struct fpregs;
    // Floating-point registers are optional; if they cannot be read, floatSave keeps whatever
    // CapturedThread starts with.
    if (ptrace(PTRACE_GETFPREGS, tid, nullptr, &fpregs) == 0) {
        FillFloatSave(&fpregs, &thread->context);
    }
    return true;
}

std::size_t ThreadStopper::UnstoppedCount() const {
    std::size_t count = 0;
    for (const Seized& thread : seized_) {
        count += thread.stopped ? 0 : 1;
    }
    return count;
}

bool ThreadStopper::StopAll(int* error) {
    for (int look = 0; look < kMaxTaskListLooks; ++look) {
        // Stops rereading once a listing finds no new thread.
        if (SeizeNewThreads() == 0) {
            break;
        }
    }
    // A negative limit means there is no overall deadline.
    const std::int64_t deadline =
        stopTimeLimit_ < 0 ? INT64_MAX : NowMilliseconds() + stopTimeLimit_;
    for (Seized& thread : seized_) {
        // Threads that exit or miss the deadline are left out of threads_, but they stay seized
        // until the destructor detaches them.
        if (!WaitForStop(&thread, deadline)) {
            continue;
        }
        CapturedThread captured;
        if (ReadRegisters(thread.tid, &captured)) {
            threads_.push_back(captured);
        }
    }
    // StopAll fails only when no thread was captured, so a partial capture counts as success.
    if (threads_.empty()) {
        *error = lastError_ != 0 ? lastError_ : ESRCH;
        return false;
    }
    return true;
}

}  // namespace nvse::platform
