// The crash reporter program's work (see crash_reporter.h).
#include "api/crash_reporter.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "api/crash_handover.h"
#include "model/exception_module_lookup.h"
#include "platform/crash/process_block.h"
#include "platform/crash/reporter_channel.h"
#include "platform/files/host_executable_override.h"
#include "platform/files/paths.h"
#include "platform/modules/process_modules.h"
#include "report/crashed_process.h"
#include "transport/send_error_callbacks.h"
#include "transport/upload_data_handler.h"
#include "ui/dialog_session.h"

namespace {

constexpr int kTraceWaitMilliseconds = 10000;
constexpr int kCallbackWaitMilliseconds = 30000;

nvse::platform::ReporterChannel* g_channel = nullptr;
int g_crashedProcess = 0;
// Where the crashed process keeps its hand-over block.
std::uintptr_t g_handoverAddress = 0;

// The faulting module is a module of the crashed process. The process does not change while
// it waits for this program, so the last answer is kept (the report asks more than once).
bool ModuleOfCrashedProcess(std::uint64_t address, std::string* path, std::uint64_t* base) {
    struct Answer {
        std::uint64_t address = 0;
        bool found = false;
        std::string path;
        std::uint64_t base = 0;
    };
    static std::optional<Answer> last;
    if (!last || last->address != address) {
        Answer answer;
        answer.address = address;
        answer.found = nvse::platform::ModuleOfProcessAddress(g_crashedProcess, address,
                                                              &answer.path, &answer.base);
        last = answer;
    }
    *path = last->path;
    *base = last->base;
    return last->found;
}

struct Arguments {
    std::uintptr_t handoverAddress = 0;
    int channel = -1;
};

bool ParseArguments(int argc, char** argv, Arguments* arguments) {
    if (argc != 5) {
        return false;
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        char* end = nullptr;
        if (std::strcmp(argv[i], "--handover-address") == 0) {
            arguments->handoverAddress = std::strtoull(argv[i + 1], &end, 16);
        } else if (std::strcmp(argv[i], "--channel") == 0) {
            arguments->channel = static_cast<int>(std::strtol(argv[i + 1], &end, 10));
        } else {
            return false;
        }
        if (end == argv[i + 1] || *end != '\0') {
            return false;
        }
    }
    return arguments->handoverAddress != 0 && arguments->channel >= 0;
}

// The host's send callbacks are told in the crashed process.
void ForwardSendCallbacks(UploadData* /*data*/, int goingAhead) {
    if (g_channel != nullptr) {
        g_channel->Request(goingAhead != 0 ? 1 : 0, kCallbackWaitMilliseconds);
    }
}

// The send's working files go to a folder of this crash's own, which the crashed process
// removes (with anything left in it) once this program has ended or was killed.
void UseOwnWorkingFolder(nvse::CrashHandover& handover) {
    nvse::platform::UsePrivateTempSubfolder("crash-" + std::to_string(handover.processId));
    const std::string folder = nvse::platform::PrivateTempFolder();
    nvse::CopyHandoverText(handover.reporterFolder, sizeof handover.reporterFolder, folder.c_str());
    nvse::platform::WriteProcessBlock(
        g_crashedProcess, g_handoverAddress + offsetof(nvse::CrashHandover, reporterFolder),
        handover.reporterFolder, std::strlen(handover.reporterFolder) + 1);
}

// The report's error data. Once its payload files (the dump among them) are written, what
// follows may wait for the user: with a display the crashed process is told not to count the
// time any more. Until then its bound applies.
class CrashReportData final : public UEErrorData {
  public:
    explicit CrashReportData(nvse::platform::ReporterChannel& channel) : channel_(channel) {}

    int BuildPayloadFiles() override {
        const int built = UEErrorData::BuildPayloadFiles();
        channel_.SayInteractive(IsNonUIMode() == 0 && nvse::DisplayAvailable());
        return built;
    }

  private:
    nvse::platform::ReporterChannel& channel_;
};

int Report(nvse::CrashHandover& handover, nvse::platform::ReporterChannel& channel) {
    nvse::ApplyProcessState(handover);
    nvse::platform::ActForHostExecutable(handover.hostExecutable);
    g_crashedProcess = handover.processId;
    UseOwnWorkingFolder(handover);
    if (handover.sendCallbackCount > 0) {
        nvse::InstallSendErrorCallbackEntry(&ForwardSendCallbacks);
    }
    nvse::CrashedProcess crashed;
    crashed.processId = handover.processId;
    crashed.threadId = handover.threadId;
    crashed.contextAddress = handover.contextAddress;
    crashed.signalNumber = handover.signalNumber;
    crashed.signalCode = handover.signalCode;
    nvse::SetCrashedProcess(&crashed);
    nvse::SetExceptionModuleLookup(&ModuleOfCrashedProcess);
    ExceptionRecord record{};
    ExceptionPointers pointers{};
    // Error data keeps errno as its last system error: here that must be the crashed thread's
    // (given below; 0 keeps the stored one), never one left by this program's own calls.
    errno = 0;
    CrashReportData data(channel);
    nvse::FillCrashReportData(handover, data, record, pointers);
    nvse::UploadDataHandler handler(0);
    handler.Run(&data, 1);
    channel.SayInteractive(false);
    return 0;
}

}  // namespace

namespace nvse {

int RunCrashReporter(int argc, char** argv) {
    Arguments arguments;
    if (!ParseArguments(argc, argv, &arguments)) {
        std::fprintf(stderr,
                     "usage: nvsenderror-reporter --handover-address ADDRESS --channel FD\n");
        return 2;
    }
    nvse::platform::ReporterChannel channel(arguments.channel);
    g_channel = &channel;
    // The block is read from the crashed process (this program's parent) once it lets this
    // program trace it.
    if (!channel.WaitForTraceAllowed(kTraceWaitMilliseconds)) {
        std::fprintf(stderr, "nvsenderror-reporter: the crashed process did not answer\n");
    }
    auto handover = std::make_unique<nvse::CrashHandover>();
    const int crashed = nvse::platform::ParentProcessId();
    if (!nvse::platform::ReadProcessBlock(crashed, arguments.handoverAddress, handover.get(),
                                          sizeof(nvse::CrashHandover))) {
        std::fprintf(stderr, "nvsenderror-reporter: the hand-over block cannot be read\n");
        return 1;
    }
    if (handover->magic != nvse::kHandoverMagic || handover->version != nvse::kHandoverVersion ||
        handover->crashed == 0 || handover->processId != crashed) {
        std::fprintf(stderr, "nvsenderror-reporter: the hand-over holds no crash\n");
        return 1;
    }
    g_handoverAddress = arguments.handoverAddress;
    return Report(*handover, channel);
}

}  // namespace nvse
