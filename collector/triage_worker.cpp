#include "triage_worker.h"

#include <sys/resource.h>
#include <unistd.h>

#include "answer_document.h"
#include "triage/analysis_text.h"
#include "triage/crash_signature.h"
#include "triage/dump_triage.h"
#include "triage/symbol_sources.h"
#include "zip_entry.h"

namespace nvse::collector {
namespace {

constexpr char kDumpEntry[] = "MemDump.dmp";
constexpr int kWorkerNice = 19;

std::string ReadProblem(EntryRead result) {
    switch (result) {
        case EntryRead::kMissing:
            return "the payload holds no MemDump.dmp";
        case EntryRead::kTooLarge:
            return "the memory dump is larger than the limit";
        case EntryRead::kBroken:
            return "the memory dump cannot be unpacked";
        case EntryRead::kRead:
            break;
    }
    return {};
}

}  // namespace

TriageWorker::TriageWorker(TriageStore& store, const DataFolder& folder, std::string symbolFolder,
                           std::uint64_t dumpLimit)
    : store_(store),
      folder_(folder),
      symbolFolder_(std::move(symbolFolder)),
      dumpLimit_(dumpLimit) {}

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

bool TriageWorker::WaitForWork() {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return stopping_ || pending_; });
    pending_ = false;
    return !stopping_;
}

void TriageWorker::Run() {
    // Analyses yield the processor to the threads that take posts (on Linux the nice value is
    // per thread).
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kWorkerNice);
    while (WaitForWork()) {
        for (auto id = store_.NextQueued(); id; id = store_.NextQueued()) {
            if (!store_.Save(Analyze(*id))) {
                break;  // left queued for the next start
            }
            const std::lock_guard lock(mutex_);
            if (stopping_) {
                return;
            }
        }
    }
}

CrashRecord TriageWorker::Analyze(std::int64_t reportId) {
    CrashRecord record;
    record.reportId = reportId;
    std::string dump;
    const EntryRead read =
        ReadZipEntry(folder_.PayloadPath(reportId), kDumpEntry, dumpLimit_, dump);
    if (read != EntryRead::kRead) {
        triage::CrashAnalysis none;
        none.reason = record.reason = ReadProblem(read);
        record.analysis = triage::AnalysisText(none);
    } else {
        triage::SymbolSources sources(symbolFolder_);
        const triage::CrashAnalysis analysis = triage::AnalyzeDump(std::move(dump), sources);
        record.walked = analysis.walked;
        record.reason = analysis.reason;
        record.exception = analysis.exception;
        if (analysis.walked) {
            record.signature = triage::CrashSignature(analysis);
            record.crashingFunction = triage::CrashingFunction(analysis);
        }
        record.analysis = triage::AnalysisText(analysis);
    }
    record.analyzedAt = TimestampNow();
    return record;
}

}  // namespace nvse::collector
