// Analyses stored payloads off the request path: a stored payload is queued (in the database, so
// the queue survives a restart) and the worker thread takes the oldest and has it analysed in a
// process of its own (the collector program in its analysis mode, at the lowest priority, within
// time and memory bounds). The server checks the process's result before it files the report in
// its group and takes it off the queue. A payload without a usable dump, and one whose analysis
// crashed, ran out of bounds or gave no readable result, keeps its report with the reason and
// is not tried again.
#ifndef NVSE_COLLECTOR_TRIAGE_WORKER_H_
#define NVSE_COLLECTOR_TRIAGE_WORKER_H_

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "analysis_process.h"
#include "data_folder.h"
#include "triage_store.h"

namespace nvse::collector {

class TriageWorker {
  public:
    TriageWorker(TriageStore& store, const DataFolder& folder, std::string symbolFolder,
                 std::uint64_t dumpLimit, AnalysisLimits limits);
    ~TriageWorker();
    TriageWorker(const TriageWorker&) = delete;
    TriageWorker& operator=(const TriageWorker&) = delete;

    // Starts the thread (it first takes what an earlier run left queued).
    void Start();
    // Queues a report whose payload has just been stored.
    void Queue(std::int64_t reportId);
    // Ends the thread; an analysis in progress is stopped and its report stays queued.
    void Stop();

  private:
    void Run();
    bool WaitForWork();
    bool Stopping();
    // The record of one report's analysis; none when the collector stops meanwhile.
    std::optional<CrashRecord> Analyze(std::int64_t reportId);

    TriageStore& store_;
    const DataFolder& folder_;
    const std::string symbolFolder_;
    const std::uint64_t dumpLimit_;
    const AnalysisLimits limits_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool pending_ = true;
    std::thread thread_;
};

}  // namespace nvse::collector

#endif  // NVSE_COLLECTOR_TRIAGE_WORKER_H_
