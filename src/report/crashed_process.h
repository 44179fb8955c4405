// The process a report is about when it is not this one: a crashed process that this process,
// its crash reporter, may trace. Its memory dump is written from outside.
#ifndef NVSE_REPORT_CRASHED_PROCESS_H_
#define NVSE_REPORT_CRASHED_PROCESS_H_

#include <cstdint>

namespace nvse {

struct CrashedProcess {
    int processId = 0;
    int threadId = 0;                  // the faulting thread
    std::uint64_t contextAddress = 0;  // its ucontext_t in the crashed process's memory
    int signalNumber = 0;
    int signalCode = 0;
};

// null: reports are about this process (the default).
void SetCrashedProcess(const CrashedProcess* process);
const CrashedProcess* CurrentCrashedProcess();

}  // namespace nvse

#endif  // NVSE_REPORT_CRASHED_PROCESS_H_
