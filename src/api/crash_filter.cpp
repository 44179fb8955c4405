#include "api/crash_filter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "api/crash_handover.h"
#include "model/exception_module_lookup.h"
#include "platform/crash/fatal_signals.h"
#include "platform/crash/process_block.h"
#include "platform/crash/reporter_launch.h"
#include "platform/files/paths.h"
#include "transport/send_error_callbacks.h"
#include "transport/upload_data_handler.h"

UnhandledExceptionCallback g_pfnUECallback = nullptr;
std::atomic<std::int32_t> g_bInUEFilter{0};

namespace nvse {
namespace {

// The error data the host's callback sees: made at install, completed at the crash with what
// only the crash knows. Its module is named then too: reading the executable's link is a path
// lookup in /proc that a process which never crashes should not pay for when it installs the
// hook.
class PreparedCrashData final : public UEErrorData {
  public:
    PreparedCrashData() : UEErrorData(ModuleNamedLater{}) {}

    // No allocation: the executable given is never empty. A last system error of 0 keeps the
    // 0 it was made with.
    void SetCrashFacts(const char* executable, int lastSystemError) {
        SetErrorData(GetErrorType(), static_cast<std::int32_t>(GetErrorSeverity()), lastSystemError,
                     executable);
    }
};

// What the crash path needs, made at the first install and kept for the process's life.
struct CrashHook {
    platform::ProcessBlock block;
    platform::ReporterLaunch launch;
    bool reporterReady = false;
    CrashHandover* handover = nullptr;
    PreparedCrashData* data = nullptr;
    int boundMilliseconds = kDefaultCrashReportTimeoutMilliseconds;
};

CrashHook* g_hook = nullptr;
// The crash being handled, for the filter (only the first crashing thread gets here).
const platform::CrashEvent* g_currentCrash = nullptr;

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

CrashHook* MakeCrashHook() {
    auto hook = std::make_unique<CrashHook>();
    if (!hook->block.Map(sizeof(CrashHandover))) {
        return nullptr;
    }
    hook->handover = new (hook->block.data()) CrashHandover;
    hook->handover->reporterFolder[0] = '\0';
    const std::string program = platform::FindReporterProgram();
    hook->reporterReady = !program.empty() && hook->launch.Prepare(program, hook->block.address());
    if (!hook->reporterReady) {
        std::fprintf(stderr,
                     "NVSendError20: the crash reporter program (nvsenderror-reporter) was not "
                     "found; crashes will end the process without a report\n");
    }
    // Made with errno 0: its last system error is to be the crashed thread's, not this one's.
    const int callersError = errno;
    errno = 0;
    hook->data = new PreparedCrashData();
    errno = callersError;
    return hook.release();
}

// The reporter asked for the send callbacks: they live here, with the host.
void ServeSendCallbacks(int goingAhead) {
    if (g_hook != nullptr && g_hook->data != nullptr) {
        NotifySendErrorCallbacks(g_hook->data, goingAhead);
    }
}

void CompleteCrashData(CrashHandover& handover, PreparedCrashData& data, int lastError) {
    platform::ReadHostExecutablePath(handover.hostExecutable, sizeof handover.hostExecutable);
    data.SetCrashFacts(handover.hostExecutable[0] != '\0' ? handover.hostExecutable : "Unknown",
                       lastError);
    CopyHandoverText(handover.moduleName, sizeof handover.moduleName, data.GetModuleName());
}

// From the crash handler: nothing here allocates or locks, apart from what the host's
// callbacks do.
void ReportFromCrashHandler(const platform::CrashEvent& crash, ExceptionPointers* pointers) {
    const int lastError = errno;
    PreparedCrashData* data = g_hook->data;
    CompleteCrashData(*g_hook->handover, *data, lastError);
    SetExceptionModuleLookup(&NoExceptionModule);
    data->SetExceptionPointers(pointers);
    if (g_pfnUECallback != nullptr && g_pfnUECallback(data) == 0) {
        return;
    }
    WriteCrashState(*g_hook->handover, *pointers->record,
                    reinterpret_cast<std::uintptr_t>(crash.context), crash.processId,
                    crash.threadId, crash.record.signalNumber, crash.record.signalCode, lastError,
                    data);
    if (!g_hook->reporterReady) {
        return;
    }
    g_hook->launch.Run(g_hook->boundMilliseconds, &ServeSendCallbacks);
    RemoveReporterFolder(*g_hook->handover);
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
    // (the hand-over block could not be made) the crash gets only its disposition.
    if (g_hook != nullptr) {
        ReportFromCrashHandler(*crash, pointers);
    }
    return disposition;
}

void InstallCrashHook(UnhandledExceptionCallback callback) {
    g_pfnUECallback = callback;
    if (g_hook == nullptr) {
        g_hook = MakeCrashHook();
    }
    if (g_hook != nullptr) {
        g_hook->boundMilliseconds = ReportTimeoutMilliseconds();
        // Without progress for this long, the handling is taken as stuck.
        const int bound = g_hook->boundMilliseconds;
        platform::SetCrashProgressLimit(bound + std::max(bound / 2, 5000));
        RefreshCrashHandover();
    }
    platform::InstallFatalSignalHandlers({&HandleCrash, &DispositionOfCrash});
}

void UninstallCrashHook() {
    platform::RestoreDefaultSignalHandlers();
}

void RefreshCrashHandover() {
    if (g_hook != nullptr && g_hook->handover != nullptr) {
        WriteProcessState(*g_hook->handover);
    }
}

}  // namespace nvse
