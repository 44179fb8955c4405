// nvsenderror-reporter: the crash reporter program a crashed host process starts (see
// api/crash_reporter.h, its one entry point in the library's objects).
#include "api/crash_reporter.h"

int main(int argc, char** argv) {
    return nvse::RunCrashReporter(argc, argv);
}
