// nvsenderror-reporter --handover-address ADDRESS --channel FD
//
// Started by the crash handler of a host process: reads what the crashed process handed over,
// makes the crash report's error data from it (with the crashed process's product information
// and custom fields) and runs the normal send flow in this process, asking the user. The memory
// dump is written of the crashed process, which waits in its handler until this program ends.
// The host's send callbacks run in the crashed process, on request. This is the program's whole
// work; the program itself only calls it.
#ifndef NVSE_API_CRASH_REPORTER_H_
#define NVSE_API_CRASH_REPORTER_H_

namespace nvse {

// The program's exit status: 0 when the send flow ran, 1 without a crash to report, 2 on a
// wrong command line.
int RunCrashReporter(int argc, char** argv);

}  // namespace nvse

#endif  // NVSE_API_CRASH_REPORTER_H_
