// Analyses stored payloads on a thread of its own, off the request path: a stored payload is
// queued (in the database, so the queue survives a restart) and the worker takes the oldest,
// walks the stacks of its MemDump.dmp with the symbols at hand, files the report in its group and
// takes it off the queue. A payload without a usable dump keeps its report with the reason.
#ifndef NVSE_COLLECTOR_TRIAGE_WORKER_H_
#define NVSE_COLLECTOR_TRIAGE_WORKER_H_

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "data_folder.h"
#include "triage_store.h"

namespace nvse::collector {

class TriageWorker {
  public:
    TriageWorker(TriageStore& store, const DataFolder& folder, std::string symbolFolder,
                 std::uint64_t dumpLimit);
    ~TriageWorker();
    TriageWorker(const TriageWorker&) = delete;
    TriageWorker& operator=(const TriageWorker&) = delete;

    // Starts the thread (it first takes what an earlier run left queued).
    void Start();
    // Queues a report whose payload has just been stored.
    void Queue(std::int64_t reportId);
    // Ends the thread after the analysis in progress.
    void Stop();

    // Analyses one stored payload now, on the calling thread.
    CrashRecord Analyze(std::int64_t reportId);

  private:
    void Run();
    bool WaitForWork();

    TriageStore& store_;
    const DataFolder& folder_;
    const std::string symbolFolder_;
    const std::uint64_t dumpLimit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool pending_ = true;
    std::thread thread_;
};

}  // namespace nvse::collector

#endif  // NVSE_COLLECTOR_TRIAGE_WORKER_H_
