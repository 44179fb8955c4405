// The collector's record of crash triage, in the reports database: the queue of payloads
// waiting to be analysed (it survives a restart), each report's analysis, and the groups of
// reports with the same signature (counts, first and last seen, versions).
#ifndef NVSE_COLLECTOR_TRIAGE_STORE_H_
#define NVSE_COLLECTOR_TRIAGE_STORE_H_

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "sqlite_helpers.h"

namespace nvse::collector {

struct CrashRecord {
    std::int64_t reportId = 0;
    bool walked = false;
    std::string reason;  // why there is no stack
    std::string exception;
    std::string signature;  // empty: not grouped
    std::string crashingFunction;
    std::string analysis;  // the analysis text
    std::string analyzedAt;
};

// Which stored reports to analyse again: all with a payload, one report, or one group's.
struct Reanalysis {
    bool all = false;
    std::int64_t reportId = 0;
    std::int64_t groupId = 0;
};

class TriageStore {
  public:
    bool Open(const std::string& path, std::string& reason);

    bool Queue(std::int64_t reportId, const std::string& at);
    // The oldest queued report.
    std::optional<std::int64_t> NextQueued();
    std::int64_t QueuedCount();
    // Queues stored reports (with a payload) again; how many are queued, none on failure.
    std::optional<std::int64_t> Requeue(const Reanalysis& which, const std::string& at);
    // Stores the analysis, files the report in its group and takes it off the queue, at once.
    bool Save(const CrashRecord& record);
    // The analysis of a report, once there is one.
    std::optional<CrashRecord> Find(std::int64_t reportId);

  private:
    bool SaveRecord(const CrashRecord& record, std::int64_t groupId);
    // Takes a report analysed before out of its group's counts.
    bool LeaveGroup(std::int64_t reportId);
    std::int64_t FileInGroup(const CrashRecord& record);
    bool Dequeue(std::int64_t reportId);

    std::mutex mutex_;
    Database db_;
};

}  // namespace nvse::collector

#endif  // NVSE_COLLECTOR_TRIAGE_STORE_H_
