// One payload's analysis in a process of its own: the collector program run again in its
// analysis mode, at the lowest priority, with bounds on its address space, processor time and
// wall-clock time. A crash, a runaway or a hang of the analysis ends only that process; its
// output is handed back for the server to check.
#ifndef NVSE_COLLECTOR_ANALYSIS_PROCESS_H_
#define NVSE_COLLECTOR_ANALYSIS_PROCESS_H_

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/unique_fd.h"

namespace nvse::collector {

struct AnalysisLimits {
    int seconds = 120;                       // wall-clock and processor time
    std::uint64_t memoryBytes = 4ULL << 30;  // address space
    std::size_t outputBytes = 64 << 20;      // the most output taken
};

struct AnalysisOutcome {
    bool finished = false;  // the process ended by itself with status 0
    bool stopped = false;   // killed because the collector stops
    std::string output;
    std::string problem;  // why it did not finish: "ended by SIGABRT", ...
};

class AnalysisProcess {
  public:
    // program: the file run; arguments: its argument vector, the name it is shown by first.
    AnalysisProcess(std::string program, std::vector<std::string> arguments, AnalysisLimits limits)
        : program_(std::move(program)), arguments_(std::move(arguments)), limits_(limits) {}

    // Runs the process to its end. stopping is asked now and then; when it says yes the process
    // is killed and the outcome says so.
    AnalysisOutcome Run(const std::function<bool()>& stopping) const;

  private:
    using Clock = std::chrono::steady_clock;
    // Starts the process, its standard output on the pipe whose read end output gets; its ID, or
    // -1 with the problem.
    pid_t Start(common::UniqueFd& output, std::string& problem) const;
    // Reads the output to its end (true), or until a bound is passed or stopping says yes
    // (false, with the problem).
    bool Collect(int output, Clock::time_point deadline, const std::function<bool()>& stopping,
                 AnalysisOutcome& outcome) const;

    const std::string program_;
    const std::vector<std::string> arguments_;
    const AnalysisLimits limits_;
};

}  // namespace nvse::collector

#endif  // NVSE_COLLECTOR_ANALYSIS_PROCESS_H_
