// nvsenderror-dialogs-autopilot: the dialogs program with the test autopilot (see autopilot.h),
// for tests that drive the real program through the library. Built with the tests only.
#include <memory>

#include "autopilot.h"
#include "dialogs_program.h"

int main(int argc, char* argv[]) {
    std::unique_ptr<nvse::dialogs::Autopilot> autopilot;
    return nvse::dialogs::RunDialogsProgram(argc, argv, [&autopilot] {
        autopilot = nvse::dialogs::Autopilot::FromEnvironment();
        if (autopilot) {
            autopilot->Start();
        }
    });
}
