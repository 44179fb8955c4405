// The threads of a process and their registers for the dump writer: stopping every thread of
// another process through ptrace, and turning register sets (ptrace's or a signal handler's
// ucontext) into the dump's AMD64 context. No heap use (see dump_arena.h).
#ifndef NVSE_PLATFORM_DUMP_THREAD_CAPTURE_H_
#define NVSE_PLATFORM_DUMP_THREAD_CAPTURE_H_

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <vector>

#include "platform/dump/minidump_format.h"
#include "platform/dump/process_memory.h"

namespace nvse::platform {

struct CapturedThread {
    pid_t tid = 0;
    minidump::ContextAmd64 context{};
    // Thread pointer (fs base): where the thread's control block and TLS lie.
    std::uint64_t threadPointer = 0;
};

// Fills context from a ucontext_t that lies at address in the memory that reader reads (its
// floating-point block is read through its pointer too). False when the ucontext cannot be
// read; a missing floating-point block leaves those registers zero.
bool ContextFromUcontext(const MemoryReader& reader, std::uint64_t address,
                         minidump::ContextAmd64* context);

// Stops every thread of another process with PTRACE_SEIZE + PTRACE_INTERRUPT (no signal is
// sent, so nothing stays stopped if this process dies), reads their registers, and lets them
// go again when destroyed.
class ThreadStopper {
  public:
    ThreadStopper(pid_t pid, std::pmr::memory_resource* arena)
        : pid_(pid), threads_(arena), seized_(arena) {}
    ~ThreadStopper();
    ThreadStopper(const ThreadStopper&) = delete;
    ThreadStopper& operator=(const ThreadStopper&) = delete;

    // Stops every thread (threads started meanwhile are picked up by a second look at the
    // task list). False, with the errno of the refusal in *error, when no thread could be
    // stopped.
    bool StopAll(int* error);
    // Limits how long StopAll waits for the threads in all (each thread waits at most two
    // seconds anyway); threads that have not stopped by then are left out.
    void SetStopTimeLimit(int milliseconds) { stopTimeLimit_ = milliseconds; }
    // Threads that were seized but did not stop (an uninterruptible wait, the time limit).
    std::size_t UnstoppedCount() const;
    const std::pmr::vector<CapturedThread>& Threads() const { return threads_; }

  private:
    struct Seized {
        pid_t tid;
        int signalToDeliver;  // a signal the stop swallowed, handed back at detach
        bool stopped;
    };
    bool IsSeized(pid_t tid) const;
    int SeizeNewThreads();
    bool WaitForStop(Seized* thread, std::int64_t deadline);
    bool ReadRegisters(pid_t tid, CapturedThread* thread);

    pid_t pid_;
    std::pmr::vector<CapturedThread> threads_;
    std::pmr::vector<Seized> seized_;
    int lastError_ = 0;
    int stopTimeLimit_ = -1;
};

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_DUMP_THREAD_CAPTURE_H_
