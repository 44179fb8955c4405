// A host that crashes on purpose: nvse_crash_child KIND [--callback MODE] [--record FILE]
//                                                     [--uninstall] [--product NAME]
//
// It installs the crash hook (unless --uninstall, which installs and removes it again), allows
// core files (so that a test sees whether the process was made non-dumpable), prints the
// address of the function that will crash ("crash-function 0x...") and crashes in the way KIND
// names. Callback modes: none, record (writes what the error data says to FILE, no report),
// zero (no report), crash (the callback itself crashes), report (writes the record and lets
// the report go), hang (never returns), addfile (adds FILE to the report). --send-callback
// FILE installs a send callback that writes what it is told to FILE. --install-twice installs
// a refusing callback first, which the real install replaces. --install-on-worker installs
// from a thread of its own while the main thread waits for it.
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "NVSendError20/NVSendError20.h"

namespace {

std::string g_callbackMode = "none";
std::string g_sendCallbackPath;

// A send callback: what it was told goes to a file ("going-ahead 1").
void OnSend(UploadData* /*data*/, int goingAhead) {
    const int file = open(g_sendCallbackPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (file < 0) {
        return;
    }
    char text[64];
    const int length = snprintf(text, sizeof text, "going-ahead %d pid %d\n", goingAhead,
                                static_cast<int>(getpid()));
    if (write(file, text, static_cast<size_t>(length)) < 0) {
    }
    close(file);
}
std::string g_recordPath;
volatile int g_zero = 0;
volatile std::uintptr_t g_sink = 0;

// What the callback saw, one "name value" line each; no heap (the heap may be broken).
void WriteRecord(ErrorData* data) {
    auto* crash = static_cast<UEErrorData*>(data);
    char text[2048];
    const int length = snprintf(
        text, sizeof text,
        "code 0x%08x\nname %s\naddress %p\nkind %s\ndata %p\nmodule %s\nthread %ld\n"
        "flags 0x%x\nexecutable %s\nerrno %u\n",
        static_cast<unsigned>(crash->_exception_code()), crash->GetExceptionDesc(),
        crash->GetExceptionAddress(), crash->GetExceptionInformationDesc(),
        crash->GetExceptionInformationAddress(), crash->GetExceptionModuleName(),
        static_cast<long>(syscall(SYS_gettid)), static_cast<unsigned>(data->GetDataInitFlags()),
        crash->GetModuleName(), static_cast<unsigned>(crash->GetLastSystemError()));
    const int file = open(g_recordPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (file >= 0 && length > 0) {
        if (write(file, text, static_cast<size_t>(length)) < 0) {
        }
        close(file);
    }
}

int OnCrash(ErrorData* data) {
    if (g_callbackMode == "record") {
        WriteRecord(data);
        return 0;
    }
    if (g_callbackMode == "report") {
        WriteRecord(data);
        return 1;
    }
    if (g_callbackMode == "zero") {
        return 0;
    }
    if (g_callbackMode == "crash") {
        *reinterpret_cast<volatile int*>(16) = 1;
        return 1;
    }
    if (g_callbackMode == "hang") {
        for (;;) {
            sleep(1);
        }
    }
    if (g_callbackMode == "addfile") {
        data->AddFile(g_recordPath, "host log");
        return 1;
    }
    return 1;
}

__attribute__((noinline)) void CrashNullRead() {
    g_sink = *reinterpret_cast<volatile int*>(16);
}

// Always inlined, also at -O2: its read has no frame of its own.
__attribute__((always_inline)) inline void ReadThroughInline() {
    g_sink = *reinterpret_cast<volatile int*>(16);
}

__attribute__((noinline)) void CrashThroughInline() {
    ReadThroughInline();
    g_sink = g_sink + 1;
}

__attribute__((noinline)) void CrashWriteReadOnly() {
    void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    static_cast<volatile char*>(page)[8] = 1;
}

void* g_dataPage = nullptr;
__attribute__((noinline)) void CrashExecuteData() {
    reinterpret_cast<void (*)()>(g_dataPage)();
}

__attribute__((noinline)) void CrashAbort() {
    abort();
}

__attribute__((noinline)) void CrashUncaughtException() {
    throw std::runtime_error("nobody catches this");
}

__attribute__((noinline)) void CrashIntegerDivide() {
    g_sink = 7 / g_zero;
}

__attribute__((noinline)) void CrashIllegalInstruction() {
    asm volatile("ud2");
}

__attribute__((noinline)) void CrashTrap() {
    __builtin_trap();
}

__attribute__((noinline)) void CrashBreakpoint() {
    asm volatile("int3");
    g_sink = 1;
}

volatile int g_depthLimit = 1 << 30;  // never reached: the stack ends first
__attribute__((noinline)) int CrashStackOverflow(int depth) {
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    if (depth > g_depthLimit) {
        return 0;
    }
    return CrashStackOverflow(depth + 1) + frame[0];
}

__attribute__((noinline)) void CrashInMalloc() {
    std::vector<char*> blocks;
    for (int i = 0; i < 8; ++i) {
        blocks.push_back(static_cast<char*>(malloc(64)));
    }
    memset(blocks[2], 0x41, 64 + 64);  // over the next chunk's header
    for (char* block : blocks) {
        free(block);
    }
    for (int i = 0; i < 64; ++i) {
        g_sink = reinterpret_cast<std::uintptr_t>(malloc(64 + i));
    }
}

// A thread that holds the main arena's lock: malloc_stats prints while it holds the lock, and
// its output goes to a pipe that nobody reads.
void HoldMallocLock() {
    int ends[2];
    if (pipe(ends) != 0) {
        return;
    }
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    char filler[4096] = {};
    while (write(ends[1], filler, sizeof filler) > 0) {
    }
    fcntl(ends[1], F_SETFL, 0);
    stderr = fdopen(ends[1], "w");
    setvbuf(stderr, nullptr, _IONBF, 0);
    std::thread([] { malloc_stats(); }).detach();
    usleep(200 * 1000);
}

void CrashTwoThreadsAtOnce() {
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        threads.emplace_back([&ready] {
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
            CrashNullRead();
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
}

struct Kind {
    const char* name;
    void* function;
    void (*run)();
};

void PrepareDataPage() {
    g_dataPage = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    memset(g_dataPage, 0xC3, 4096);
}

const Kind kKinds[] = {
    {"null-read", reinterpret_cast<void*>(&CrashNullRead), &CrashNullRead},
    {"inlined-null-read", reinterpret_cast<void*>(&CrashThroughInline), &CrashThroughInline},
    {"write-read-only", reinterpret_cast<void*>(&CrashWriteReadOnly), &CrashWriteReadOnly},
    {"execute-data", nullptr, &CrashExecuteData},
    {"abort", reinterpret_cast<void*>(&CrashAbort), &CrashAbort},
    {"uncaught-exception", nullptr, &CrashUncaughtException},
    {"integer-divide", reinterpret_cast<void*>(&CrashIntegerDivide), &CrashIntegerDivide},
    {"illegal-instruction", reinterpret_cast<void*>(&CrashIllegalInstruction),
     &CrashIllegalInstruction},
    {"trap", reinterpret_cast<void*>(&CrashTrap), &CrashTrap},
    {"breakpoint", reinterpret_cast<void*>(&CrashBreakpoint), &CrashBreakpoint},
    {"stack-overflow", reinterpret_cast<void*>(&CrashStackOverflow),
     [] { g_sink = static_cast<std::uintptr_t>(CrashStackOverflow(0)); }},
    {"stack-overflow-thread", reinterpret_cast<void*>(&CrashStackOverflow),
     [] {
         std::thread([] { g_sink = static_cast<std::uintptr_t>(CrashStackOverflow(0)); }).join();
     }},
    {"malloc-corruption", nullptr, &CrashInMalloc},
    {"malloc-lock", reinterpret_cast<void*>(&CrashNullRead),
     [] {
         HoldMallocLock();
         CrashNullRead();
     }},
    {"two-threads", reinterpret_cast<void*>(&CrashNullRead), &CrashTwoThreadsAtOnce},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: nvse_crash_child KIND [options]\n");
        return 2;
    }
    const std::string kind = argv[1];
    bool uninstall = false;
    bool installTwice = false;
    bool installOnWorker = false;
    bool removeProgram = false;  // as a package upgrade does to a running program
    int errnoAtCrash = -1;       // the crashing thread's errno; -1: as it is
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--callback" && i + 1 < argc) {
            g_callbackMode = argv[++i];
        } else if (option == "--record" && i + 1 < argc) {
            g_recordPath = argv[++i];
        } else if (option == "--send-callback" && i + 1 < argc) {
            g_sendCallbackPath = argv[++i];
            InstallSendErrorCallback(&OnSend);
        } else if (option == "--install-twice") {
            installTwice = true;
        } else if (option == "--install-on-worker") {
            installOnWorker = true;
        } else if (option == "--uninstall") {
            uninstall = true;
        } else if (option == "--errno" && i + 1 < argc) {
            errnoAtCrash = atoi(argv[++i]);
        } else if (option == "--remove-program") {
            removeProgram = true;
        } else if (option == "--product" && i + 1 < argc) {
            UDSetProdInfo(argv[++i], "Crash", "1.0", "R1", "", "", 7);
            AddCustomStrObject("crash-test", "Scenario");
        }
    }
    rlimit core{RLIM_INFINITY, RLIM_INFINITY};
    setrlimit(RLIMIT_CORE, &core);
    PrepareDataPage();
    if (installTwice) {
        // A first install whose callback would refuse every report; the second replaces it.
        InstallUEHandler([](ErrorData*) { return 0; });
    }
    const UnhandledExceptionCallback callback = g_callbackMode == "none" ? nullptr : &OnCrash;
    if (installOnWorker) {
        std::thread([callback] { InstallUEHandler(callback); }).join();
    } else {
        InstallUEHandler(callback);
    }
    if (uninstall) {
        UninstallUEHahdler();
    }
    if (removeProgram) {
        unlink(argv[0]);
    }
    for (const Kind& entry : kKinds) {
        if (kind == entry.name) {
            void* function = entry.function != nullptr ? entry.function : g_dataPage;
            printf("crash-function %p\n", function);
            fflush(stdout);
            if (errnoAtCrash >= 0) {
                errno = errnoAtCrash;
            }
            entry.run();
            return 0;
        }
    }
    if (kind == "module-name") {
        printf("module-name %s\n", UEErrorData().GetModuleName());
        return 0;
    }
    if (kind == "generate") {
        printf("generate %d\n", GenerateErrorReport());
        return 0;
    }
    fprintf(stderr, "unknown crash kind %s\n", kind.c_str());
    return 2;
}
