#include "api/crash_filter.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <type_traits>

#include "api/crash_handover.h"
#include "model/exception_module_lookup.h"
#include "platform/crash/fatal_signals.h"
#include "platform/crash/reporter_launch.h"
#include "platform/crash/shared_region.h"
#include "platform/files/host_executable_override.h"
#include "transport/send_error_callbacks.h"
#include "transport/upload_data_handler.h"

UnhandledExceptionCallback g_pfnUECallback = nullptr;
std::atomic<std::int32_t> g_bInUEFilter{0};

namespace nvse {
namespace {

// What the crash path needs, made at the first install and kept for the process's life. The
// region and the process state in it are made on the installing thread; the rest (the
// reporter's command line, the error data the host's callback will see, whose system records
// take a while to gather) on a thread of its own, so that the install stays cheap. `ready` says
// that part is done.
struct CrashHook {
    platform::SharedRegion region;
    platform::ReporterLaunch launch;
    bool reporterReady = false;
    CrashHandover* handover = nullptr;
    UEErrorData* data = nullptr;
    std::string reporterProgram;
    std::string hostExecutable;
    std::atomic<bool> ready{false};
};

std::atomic<CrashHook*> g_hook{nullptr};
std::atomic<int> g_boundMilliseconds{kDefaultCrashReportTimeoutMilliseconds};
// The thread finishing the preparation, while it runs.
std::atomic<std::thread::id> g_preparingThread{};
// The crash being handled, for the filter (only the first crashing thread gets here).
const platform::CrashEvent* g_currentCrash = nullptr;
// How long a crash that comes while the hook is still being prepared waits for it.
constexpr int kPreparationWaitMilliseconds = 2000;

int ReportTimeoutMilliseconds() {
    const char* text = std::getenv("NVSE_CRASH_REPORT_TIMEOUT_MS");
    if (text == nullptr || *text == '\0') {
        return kDefaultCrashReportTimeoutMilliseconds;
    }
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value <= 0 || value > 24L * 3600 * 1000) {
        return kDefaultCrashReportTimeoutMilliseconds;
    }
    return static_cast<int>(value);
}

// The part of the preparation that runs on its own thread.
void FinishCrashHook(CrashHook* hook) {
    g_preparingThread.store(std::this_thread::get_id());
    const std::string& program = hook->reporterProgram;
    hook->reporterReady =
        !program.empty() && hook->launch.Prepare(program, hook->region.descriptor());
    if (!hook->reporterReady) {
        std::fprintf(stderr,
                     "NVSendError20: the crash reporter program (nvsenderror-reporter) was not "
                     "found; crashes will end the process without a report\n");
    }
    hook->data = new (std::nothrow) UEErrorData();
    if (hook->data != nullptr) {
        CopyHandoverText(hook->handover->moduleName, sizeof hook->handover->moduleName,
                         hook->data->GetModuleName());
    }
    CopyHandoverText(hook->handover->hostExecutable, sizeof hook->handover->hostExecutable,
                     hook->hostExecutable.c_str());
    g_preparingThread.store(std::thread::id());
    hook->ready.store(true, std::memory_order_release);
}

// Waits until the preparation is done, at most `milliseconds`; whether it is.
bool WaitUntilReady(const CrashHook& hook, int milliseconds) {
    const std::int64_t until = platform::CrashClockMilliseconds() + milliseconds;
    while (!hook.ready.load(std::memory_order_acquire)) {
        if (platform::CrashClockMilliseconds() > until ||
            g_preparingThread.load() == std::this_thread::get_id()) {
            return false;
        }
        platform::ReportCrashProgress();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// At exit: the process does not end under a preparation that is still running (bounded, as a
// child forked meanwhile has no such thread).
void WaitForPreparationAtExit() {
    CrashHook* hook = g_hook.load(std::memory_order_acquire);
    if (hook != nullptr) {
        WaitUntilReady(*hook, kPreparationWaitMilliseconds);
    }
}

// Objects of such a type come into being in mapped memory without a constructor call.
static_assert(std::is_aggregate_v<CrashHandover> &&
              std::is_trivially_destructible_v<CrashHandover>);

CrashHook* MakeCrashHook() {
    auto hook = std::make_unique<CrashHook>();
    if (!hook->region.Create("nvsenderror-crash", sizeof(CrashHandover))) {
        return nullptr;
    }
    // The region comes zero-filled, which is what every field starts as but these three; only
    // the pages that are written get touched.
    hook->handover = static_cast<CrashHandover*>(hook->region.data());
    hook->handover->magic = kHandoverMagic;
    hook->handover->version = kHandoverVersion;
    hook->handover->memDumpInFileList = 1;
    WriteProcessState(*hook->handover);
    // Looked up here, on the host's thread, so that the preparing thread makes no lasting
    // object that the process's exit would tear down under it.
    hook->reporterProgram = platform::FindReporterProgram();
    hook->hostExecutable = platform::EffectiveHostExecutablePath();
    CrashHook* made = hook.release();
    std::atexit(&WaitForPreparationAtExit);
    try {
        std::thread(&FinishCrashHook, made).detach();
    } catch (...) {
        FinishCrashHook(made);
    }
    return made;
}

// The prepared hook, waited for a little when the crash comes before it is ready (never on the
// preparing thread itself); null when there is none.
CrashHook* PreparedHook() {
    CrashHook* hook = g_hook.load(std::memory_order_acquire);
    if (hook == nullptr || !WaitUntilReady(*hook, kPreparationWaitMilliseconds)) {
        return nullptr;
    }
    return hook;
}

// The reporter asked for the send callbacks: they live here, with the host.
void ServeSendCallbacks(int goingAhead) {
    CrashHook* hook = g_hook.load(std::memory_order_acquire);
    if (hook != nullptr && hook->data != nullptr) {
        NotifySendErrorCallbacks(hook->data, goingAhead);
    }
}

// From the crash handler: nothing here allocates or locks, apart from what the host's
// callbacks do.
void ReportFromCrashHandler(CrashHook& hook, const platform::CrashEvent& crash,
                            ExceptionPointers* pointers) {
    const int lastError = errno;
    UEErrorData* data = hook.data;
    if (data == nullptr) {
        return;
    }
    SetExceptionModuleLookup(&NoExceptionModule);
    data->SetExceptionPointers(pointers);
    if (g_pfnUECallback != nullptr && g_pfnUECallback(data) == 0) {
        return;
    }
    WriteCrashState(*hook.handover, *pointers->record,
                    reinterpret_cast<std::uintptr_t>(crash.context), crash.processId,
                    crash.threadId, crash.record.signalNumber, crash.record.signalCode, lastError,
                    data);
    if (!hook.reporterReady) {
        return;
    }
    hook.launch.Run(g_boundMilliseconds.load(), &ServeSendCallbacks);
    RemoveReporterFolder(*hook.handover);
}

// Outside a crash handler (a host or test calling the filter): the report is made here.
void ReportInProcess(ExceptionPointers* pointers) {
    try {
        auto data = std::make_unique<UEErrorData>();
        data->SetExceptionPointers(pointers);
        if (g_pfnUECallback != nullptr && g_pfnUECallback(data.get()) == 0) {
            return;
        }
        UploadDataHandler handler(0);
        handler.Run(data.get(), 1);
    } catch (...) {
    }
}

int DispositionOfCode(std::uint32_t code) {
    return code == kBreakpointCode ? 0 : 1;
}

int DispositionOfCrash(const platform::CrashEvent& crash) {
    return DispositionOfCode(crash.record.code);
}

int HandleCrash(const platform::CrashEvent& crash) {
    ExceptionRecord record{};
    record.code = crash.record.code;
    record.address = reinterpret_cast<void*>(static_cast<std::uintptr_t>(crash.record.address));
    record.numberParameters = crash.record.parameterCount;
    for (std::uint32_t i = 0; i < crash.record.parameterCount && i < 2; ++i) {
        record.information[i] = static_cast<std::uintptr_t>(crash.record.parameters[i]);
    }
    ExceptionPointers pointers{&record, crash.context};
    g_currentCrash = &crash;
    return UnhandledExceptionFilterProc(&pointers);
}

}  // namespace

int UnhandledExceptionFilterProc(ExceptionPointers* pointers) {
    if (pointers == nullptr) {
        return 0;
    }
    const int disposition =
        pointers->record != nullptr ? DispositionOfCode(pointers->record->code) : 1;
    if (g_bInUEFilter.exchange(1) != 0) {
        return disposition;
    }
    const platform::CrashEvent* crash = g_currentCrash;
    if (crash == nullptr) {
        ReportInProcess(pointers);
        return disposition;
    }
    // Inside the crash handler only what was prepared at install may be used: without it
    // (the hand-over region could not be made) the crash gets only its disposition.
    CrashHook* hook = PreparedHook();
    if (hook != nullptr) {
        ReportFromCrashHandler(*hook, *crash, pointers);
    }
    return disposition;
}

void InstallCrashHook(UnhandledExceptionCallback callback) {
    g_pfnUECallback = callback;
    const int bound = ReportTimeoutMilliseconds();
    g_boundMilliseconds.store(bound);
    // Without progress for this long, the handling is taken as stuck.
    platform::SetCrashProgressLimit(bound + std::max(bound / 2, 5000));
    if (g_hook.load() == nullptr) {
        g_hook.store(MakeCrashHook(), std::memory_order_release);
    } else {
        RefreshCrashHandover();
    }
    platform::InstallFatalSignalHandlers({&HandleCrash, &DispositionOfCrash});
}

void UninstallCrashHook() {
    platform::RestoreDefaultSignalHandlers();
}

void RefreshCrashHandover() {
    CrashHook* hook = g_hook.load(std::memory_order_acquire);
    if (hook != nullptr && hook->handover != nullptr) {
        WriteProcessState(*hook->handover);
    }
}

}  // namespace nvse
