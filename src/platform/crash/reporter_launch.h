// The crash reporter program, started from a crash handler: a fresh process (clone with a shared
// address space until execve, like vfork, on a stack of its own; nothing of the crashed
// process's heap or locks is used) that may trace the crashed process,
// talks to it over a socket pair, and is waited for with a bound.
//
// Channel bytes, reporter to crashed process: kSayInteractive (a dialog is open: no bound until
// kSayNonInteractive), kSayNonInteractive, kSayRequest followed by one argument byte (the
// crashed process runs its request handler and answers kSayDone). Crashed process to reporter:
// kSayTraceAllowed once the reporter may trace it, kSayDone after a request.
#ifndef NVSE_PLATFORM_CRASH_REPORTER_LAUNCH_H_
#define NVSE_PLATFORM_CRASH_REPORTER_LAUNCH_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace nvse::platform {

inline constexpr char kSayTraceAllowed = 'G';
inline constexpr char kSayInteractive = 'I';
inline constexpr char kSayNonInteractive = 'N';
inline constexpr char kSayRequest = 'R';
inline constexpr char kSayDone = 'D';

// The reporter program: $NVSE_REPORTER_PROGRAM when set; else nvsenderror-reporter in a libexec
// folder next to the folder of the module that holds this code (../libexec/ or ../../libexec/),
// or beside it, or in its reporter/ subfolder (a build tree). Empty when none is executable.
std::string FindReporterProgram();

struct ReporterOutcome {
    bool started = false;
    bool ended = false;   // it ended by itself
    bool killed = false;  // the bound was hit and it was killed
    int exitStatus = -1;  // its wait status when it ended
};

class ReporterLaunch {
  public:
    using RequestHandler = void (*)(int argument);

    ReporterLaunch() = default;
    ~ReporterLaunch();
    ReporterLaunch(const ReporterLaunch&) = delete;
    ReporterLaunch& operator=(const ReporterLaunch&) = delete;

    // Install time (heap allowed): the program, its arguments (the address of the hand-over
    // block in this process and the inherited descriptor of the channel are added), the channel.
    bool Prepare(const std::string& program, std::uintptr_t handoverAddress);

    // Crash time (no heap, no locks): starts the program, lets it trace this process, serves its
    // requests and waits until it ends; after boundMilliseconds outside a dialog it is killed
    // (with everything it started).
    ReporterOutcome Run(int boundMilliseconds, RequestHandler handler);

  private:
    std::string program_;
    std::vector<std::string> arguments_;
    std::vector<char*> argv_;
    std::unique_ptr<char[]> childStack_;  // the started process's stack until its execve
    int ownEnd_ = -1;
    int reporterEnd_ = -1;
};

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_CRASH_REPORTER_LAUNCH_H_
