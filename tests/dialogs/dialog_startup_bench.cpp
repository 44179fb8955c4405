// How soon the report message dialog is on screen after the library asks for it: the dialogs
// program is started, the request sent, and the program's autopilot presses Send as soon as the
// dialog is shown; the answer then marks the moment (an upper bound by one autopilot tick).
// Offscreen platform. Prints the figures; not a test.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/dialog_protocol.h"
#include "ui/dialog_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using nvse::DialogLaunch;
using nvse::DialogProcess;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Figures {
    std::vector<double> values;
    void Print(const char* what) {
        std::sort(values.begin(), values.end());
        std::printf("%-48s min %7.1f ms  median %7.1f ms  max %7.1f ms  (%zu runs)\n", what,
                    values.front(), values[values.size() / 2], values.back(), values.size());
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
    DialogLaunch launch;
    launch.program = argc > 1 ? argv[1] : NVSE_DIALOGS_PROGRAM_PATH;
    std::string script;
    for (int i = 0; i < 2; ++i) {
        script += nvse::common::dialog_protocol::EncodeLine({"click", "firstButton"});
    }
    launch.environment = {"QT_QPA_PLATFORM=offscreen", "NVSE_DIALOGS_AUTOPILOT=" + script};

    nvse::ReportDialogRequest request;
    request.applicationName = "Norvik";
    request.codeText = "01234 56789";
    request.dialogType = 2;

    Figures ready;
    Figures cold;
    Figures warm;
    for (int run = 0; run < runs; ++run) {
        DialogProcess dialogs;
        const auto start = Clock::now();
        if (!dialogs.Start(launch)) {
            std::fprintf(stderr, "the dialogs program did not start\n");
            return 1;
        }
        const auto started = Clock::now();
        if (!dialogs.RunReportDialog(request)) {
            std::fprintf(stderr, "no answer\n");
            return 1;
        }
        const auto answered = Clock::now();
        if (!dialogs.RunReportDialog(request)) {
            std::fprintf(stderr, "no answer\n");
            return 1;
        }
        const auto again = Clock::now();
        ready.values.push_back(Ms(started - start));
        cold.values.push_back(Ms(answered - start));
        warm.values.push_back(Ms(again - answered));
    }
    ready.Print("start until the program is ready");
    cold.Print("start + request until the dialog is on screen");
    warm.Print("request to a running program until on screen");
    return 0;
}
