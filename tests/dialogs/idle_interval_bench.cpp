// How often the host's idle callback runs while the library waits for a dialog: the report
// dialog stays open for a second (the autopilot pauses, then presses Send) and the gaps between
// calls are measured. Offscreen platform. Prints the figures; not a test.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/dialog_protocol.h"
#include "platform/process/idle_hook.h"
#include "ui/dialog_process.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<Clock::time_point> g_calls;

void RecordCall(void* /*context*/) {
    g_calls.push_back(Clock::now());
}

}  // namespace

int main(int argc, char* argv[]) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    nvse::DialogLaunch launch;
    launch.program = NVSE_DIALOGS_PROGRAM_PATH;
    std::string script;
    for (int i = 0; i < runs; ++i) {
        script += nvse::common::dialog_protocol::EncodeLine({"pause", "1000"});
        script += nvse::common::dialog_protocol::EncodeLine({"click", "firstButton"});
    }
    launch.environment = {"QT_QPA_PLATFORM=offscreen", "NVSE_DIALOGS_AUTOPILOT=" + script};
    nvse::DialogProcess dialogs;
    if (!dialogs.Start(launch)) {
        std::fprintf(stderr, "the dialogs program did not start\n");
        return 1;
    }
    nvse::ReportDialogRequest request;
    request.applicationName = "Norvik";
    std::vector<double> gaps;
    nvse::platform::SetIdleCallback(&RecordCall, nullptr);
    for (int run = 0; run < runs; ++run) {
        g_calls.clear();
        if (!dialogs.RunReportDialog(request)) {
            std::fprintf(stderr, "no answer\n");
            return 1;
        }
        for (std::size_t i = 1; i < g_calls.size(); ++i) {
            gaps.push_back(
                std::chrono::duration<double, std::milli>(g_calls[i] - g_calls[i - 1]).count());
        }
    }
    nvse::platform::SetIdleCallback(nullptr, nullptr);
    if (gaps.empty()) {
        std::fprintf(stderr, "the callback was not called\n");
        return 1;
    }
    std::sort(gaps.begin(), gaps.end());
    std::printf(
        "idle callback gap while a dialog is open: min %.1f ms  median %.1f ms  "
        "p99 %.1f ms  max %.1f ms  (%zu gaps)\n",
        gaps.front(), gaps[gaps.size() / 2], gaps[gaps.size() * 99 / 100], gaps.back(),
        gaps.size());
    return 0;
}
