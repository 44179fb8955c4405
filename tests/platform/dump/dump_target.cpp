// A program that dumps itself, for the dump writer's tests. It starts worker threads that
// block in functions with recognisable names, leaves marker bytes on the heap and in its data
// segment, and then either writes a dump from its main thread or crashes on purpose and
// writes the dump from its SIGSEGV handler.
//
//   nvse_dump_target threads|crash|crash-wait <dump path> [--type=N] [--no-ptrace] [--env]
//                    [--no-clone]
//
// crash-wait crashes the same way, but its handler writes no dump: it lets its parent trace
// it (PR_SET_PTRACER), prints "crashed_tid=", "context=" (the ucontext's address), "si_code="
// and "fault_address=" and a line "waiting", and sleeps until it is killed, so that the
// parent can write the dump from outside.
//
// --no-clone forbids new processes (a seccomp filter lets clone make threads only), so the
// writer must do without its helper process.
// It prints "key=value" lines: the marker addresses, "written=0|1" and "missing=<line>".
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "no_build_id_library.h"
#include "platform/dump/minidump_writer.h"

using nvse::platform::DumpException;
using nvse::platform::DumpOptions;
using nvse::platform::DumpResult;
using nvse::platform::WriteMinidump;

// Initialised and writable, so it lies in the .data segment.
char g_dataMarker[64] = "NVSE-DATA-MARKER-0123456789";

namespace {

constexpr char kHeapMarker[] = "NVSE-HEAP-MARKER-0123456789";
constexpr std::uint64_t kStackMarker = 0x1122334455667788;  // points nowhere
constexpr std::size_t kLargeBlockSize = 8 * 1024 * 1024;

std::string g_dumpPath;
DumpOptions g_options;
bool g_forbidProcesses = false;
std::atomic<int> g_blockedWorkers{0};
pthread_mutex_t g_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t g_never = PTHREAD_COND_INITIALIZER;
int g_pipe[2];

void Report(const DumpResult& result) {
    std::printf("written=%d\n", result.written ? 1 : 0);
    std::size_t start = 0;
    while (start < result.missing.size()) {
        std::size_t end = result.missing.find('\n', start);
        if (end == std::string::npos) {
            end = result.missing.size();
        }
        std::printf("missing=%s\n", result.missing.substr(start, end - start).c_str());
        start = end + 1;
    }
    std::fflush(stdout);
}

}  // namespace

extern "C" {

__attribute__((noinline)) void NvseTestWorkerBlockedOnCondition() {
    pthread_mutex_lock(&g_mutex);
    ++g_blockedWorkers;
    for (;;) {
        pthread_cond_wait(&g_never, &g_mutex);
    }
}

__attribute__((noinline)) void NvseTestWorkerBlockedInRead() {
    char byte;
    ++g_blockedWorkers;
    while (read(g_pipe[0], &byte, 1) != 0) {
    }
}

__attribute__((noinline)) void NvseTestWorkerSleeping() {
    ++g_blockedWorkers;
    for (;;) {
        sleep(1000);
    }
}

__attribute__((noinline)) int NvseTestMainWritesDump(const char* heapBlock) {
    volatile std::uint64_t stackMarker = kStackMarker;
    const char* volatile heapPointer = heapBlock;
    Report(WriteMinidump(g_dumpPath, g_options));
    return static_cast<int>(stackMarker & 1) + (heapPointer != nullptr ? 0 : 1);
}

// Not instrumented by the sanitizers, so that the null write faults for real.
__attribute__((noinline, no_sanitize("address", "undefined"))) void NvseTestCrashesOnNullWrite(
    const char* heapBlock) {
    volatile std::uint64_t stackMarker = kStackMarker;
    const char* volatile heapPointer = heapBlock;
    *static_cast<volatile int*>(nullptr) = static_cast<int>(stackMarker) + (heapPointer != 0);
}

}  // extern "C"

namespace {

void OnSegmentationFault(int signal, siginfo_t* info, void* context) {
    DumpException exception;
    exception.code = 0xC0000005;
    exception.signalNumber = signal;
    exception.signalCode = info->si_code;
    exception.parameterCount = 2;
    exception.parameters[0] = 1;  // a write
    exception.parameters[1] = reinterpret_cast<std::uint64_t>(info->si_addr);
    exception.context = context;
    const ucontext_t* uc = static_cast<const ucontext_t*>(context);
    exception.address = static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RIP]);
    g_options.exception = &exception;
    Report(WriteMinidump(g_dumpPath, g_options));
    _exit(0);
}

// Async-signal-safe "<key>=0x<hex>\n" on stdout.
void PrintHex(const char* key, std::uint64_t value) {
    char line[64];
    std::size_t at = 0;
    for (; key[at] != '\0'; ++at) {
        line[at] = key[at];
    }
    line[at++] = '=';
    line[at++] = '0';
    line[at++] = 'x';
    for (int shift = 60; shift >= 0; shift -= 4) {
        line[at++] = "0123456789abcdef"[(value >> shift) & 0xF];
    }
    line[at++] = '\n';
    if (write(STDOUT_FILENO, line, at) < 0) {
        _exit(3);
    }
}

void OnSegmentationFaultWait(int, siginfo_t* info, void* context) {
    prctl(PR_SET_PTRACER, static_cast<unsigned long>(getppid()), 0, 0, 0);
    PrintHex("crashed_tid", static_cast<std::uint64_t>(syscall(SYS_gettid)));
    PrintHex("context", reinterpret_cast<std::uint64_t>(context));
    PrintHex("si_code", static_cast<std::uint64_t>(info->si_code));
    PrintHex("fault_address", reinterpret_cast<std::uint64_t>(info->si_addr));
    const char waiting[] = "waiting\n";
    if (write(STDOUT_FILENO, waiting, sizeof waiting - 1) < 0) {
        _exit(3);
    }
    for (;;) {
        pause();
    }
}

void InstallCrashHandler(bool wait) {
    static std::vector<char> alternateStack(256 * 1024);
    stack_t stack = {};
    stack.ss_sp = alternateStack.data();
    stack.ss_size = alternateStack.size();
    sigaltstack(&stack, nullptr);
    struct sigaction action = {};
    action.sa_sigaction = wait ? &OnSegmentationFaultWait : &OnSegmentationFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigaction(SIGSEGV, &action, nullptr);
}

// clone and clone3 fail with EPERM unless they make a thread; fork and vfork too.
bool ForbidNewProcesses() {
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone3, 4, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fork, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_vfork, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone, 2, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
    };
    struct sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]),
                                 filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

void ParseOptions(int argc, char** argv) {
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        if (option.rfind("--type=", 0) == 0) {
            g_options.type =
                static_cast<std::uint32_t>(std::strtoul(option.c_str() + 7, nullptr, 0));
        } else if (option == "--no-ptrace") {
            g_options.forbidPtrace = true;
        } else if (option == "--env") {
            g_options.includeEnvironment = true;
        } else if (option == "--no-clone") {
            g_forbidProcesses = true;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s threads|crash <dump path> [options]\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    g_dumpPath = argv[2];
    ParseOptions(argc, argv);
    if (pipe(g_pipe) != 0) {
        return 2;
    }
    std::vector<std::thread> workers;
    workers.emplace_back(&NvseTestWorkerBlockedOnCondition);
    workers.emplace_back(&NvseTestWorkerBlockedInRead);
    workers.emplace_back(&NvseTestWorkerSleeping);
    for (auto& worker : workers) {
        worker.detach();
    }
    while (g_blockedWorkers.load() < 3) {
        usleep(1000);
    }
    usleep(20000);  // let the workers reach their blocking calls

    char* heapBlock = static_cast<char*>(std::malloc(4096));
    std::memset(heapBlock, 0, 4096);
    std::memcpy(heapBlock, kHeapMarker, sizeof kHeapMarker);
    char* largeBlock = static_cast<char*>(std::malloc(kLargeBlockSize));
    for (std::size_t i = 0; i < kLargeBlockSize; i += 4096) {
        std::memcpy(largeBlock + i, kHeapMarker, sizeof kHeapMarker);
    }
    if (g_forbidProcesses && !ForbidNewProcesses()) {
        std::printf("seccomp=failed\n");
    }
    std::printf("pid=%d\n", static_cast<int>(getpid()));
    std::printf("heap_marker=0x%" PRIxPTR "\n", reinterpret_cast<std::uintptr_t>(heapBlock));
    std::printf("data_marker=0x%" PRIxPTR "\n", reinterpret_cast<std::uintptr_t>(g_dataMarker));
    std::printf("large_block=0x%" PRIxPTR "\n", reinterpret_cast<std::uintptr_t>(largeBlock));
    std::printf("library_value=%d\n", NvseNoBuildIdLibraryValue());
    std::fflush(stdout);

    if (mode == "crash" || mode == "crash-wait") {
        InstallCrashHandler(mode == "crash-wait");
        NvseTestCrashesOnNullWrite(heapBlock);
        return 1;
    }
    const int status = NvseTestMainWritesDump(heapBlock);
    std::free(largeBlock);
    std::free(heapBlock);
    return status;
}
