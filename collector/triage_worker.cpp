/*
 * Runs one background thread that drains the triage queue. Each queued report is analysed in a
 * child run of the collector's own executable. The outcome, either a result or a failure reason,
 * is saved as the report's record, which also takes it off the queue. The thread wakes on Queue,
 * on Stop, or after the idle interval to pick up entries queued elsewhere. mutex_ guards stopping_
 * and pending_, which the caller's threads and the worker share.
 */
#include "triage_worker.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>

#include "answer_document.h"
#include "triage/analysis_text.h"
#include "triage/crash_signature.h"

namespace nvse::collector {
namespace {

// The collector program itself, run again in its analysis mode.
constexpr char kSelf[] = "/proc/self/exe";
// How often an idle worker looks for reports queued by another process (--reanalyze).
constexpr auto kIdleLook = std::chrono::seconds(2);
// The highest nice value, the least favoured scheduling.
constexpr int kLowestPriority = 19;

CrashRecord RecordOf(std::int64_t reportId, const triage::CrashAnalysis& analysis) {
    CrashRecord record;
    record.reportId = reportId;
    record.walked = analysis.walked;
    record.reason = analysis.reason;
    record.exception = analysis.exception;
    // Only a walked stack gets a signature and crashing function. An unwalked one keeps them
    // empty, so Save leaves it ungrouped.
    if (analysis.walked) {
        record.signature = triage::CrashSignature(analysis);
        record.crashingFunction = triage::CrashingFunction(analysis);
    }
    record.analysis = triage::AnalysisText(analysis);
    record.analyzedAt = TimestampNow();
    return record;
}

}  // namespace

TriageWorker::TriageWorker(TriageStore& store, const DataFolder& folder, std::string symbolFolder,
                           std::uint64_t dumpLimit, AnalysisLimits limits)
    : store_(store),
      folder_(folder),
      symbolFolder_(std::move(symbolFolder)),
      dumpLimit_(dumpLimit),
      limits_(limits) {}

TriageWorker::~TriageWorker() {
    Stop();
}

void TriageWorker::Start() {
    thread_ = std::thread([this] { Run(); });
}

void TriageWorker::Queue(std::int64_t reportId) {
    store_.Queue(reportId, TimestampNow());
    {
        const std::lock_guard lock(mutex_);
        pending_ = true;
    }
    wake_.notify_one();
}

void TriageWorker::Stop() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool TriageWorker::Stopping() {
    const std::lock_guard lock(mutex_);
    return stopping_;
}

bool TriageWorker::WaitForWork() {
    std::unique_lock lock(mutex_);
    // pending_ starts true, so the first call returns at once and the thread takes what an earlier
    // run left queued. A timeout also returns true unless stopping, which gives the idle poll.
    wake_.wait_for(lock, kIdleLook, [this] { return stopping_ || pending_; });
    pending_ = false;
    return !stopping_;
}

void TriageWorker::Run() {
    // Reading, checking and storing results yields the processor to the threads that take posts
    // (on Linux the nice value is per thread, and the analysis processes start with it).
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kLowestPriority);
    while (WaitForWork()) {
        for (auto id = store_.NextQueued(); id && !Stopping(); id = store_.NextQueued()) {
            const auto record = Analyze(*id);
            // A stop during analysis or a failed save ends the pass. The report stays first in the
            // queue, and the outer loop waits before taking it again.
            if (!record || !store_.Save(*record)) {
                break;  // left queued for the next start
            }
        }
    }
}

std::optional<CrashRecord> TriageWorker::Analyze(std::int64_t reportId) {
    const AnalysisProcess process(
        kSelf,
        {"nvsenderror-collector", "--analyze-payload", folder_.PayloadPath(reportId), "--symbols",
         symbolFolder_, "--max-unpacked-bytes", std::to_string(dumpLimit_)},
        limits_);
    const AnalysisOutcome outcome = process.Run([this] { return Stopping(); });
    if (outcome.stopped) {
        return std::nullopt;
    }
    triage::CrashAnalysis analysis;
    std::string problem = outcome.problem;
    // A result that cannot be read discards whatever the reader filled in partially, so only the
    // failure reason reaches the record.
    if (outcome.finished && !triage::ReadAnalysisResult(outcome.output, analysis, problem)) {
        analysis = {};
    }
    if (!problem.empty()) {
        analysis.reason = "analysis failed: " + problem;
    }
    return RecordOf(reportId, analysis);
}

}  // namespace nvse::collector
