// nvsenderror-collector: a reference collection server for error reports and their payloads.
#include <signal.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "answer_document.h"
#include "collector_options.h"
#include "collector_server.h"
#include "data_folder.h"
#include "payload_analysis.h"
#include "report_document.h"
#include "report_json.h"
#include "report_store.h"
#include "triage/analysis_text.h"
#include "triage/dump_triage.h"
#include "triage/symbol_folder.h"
#include "triage_store.h"
#include "triage_worker.h"
#include "ui_routes.h"

namespace {

using nvse::collector::CollectorOptions;

// Bad options exit with 2, which sets them apart from the 1 of other failures.
constexpr int kUsageError = 2;

sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

// Waits for a stop signal on its own thread (the signals are blocked everywhere else) and stops
// the server; ends by itself once the server has stopped for another reason.
class SignalWatcher {
  public:
    // The thread starts at once. done_ is declared before thread_, so it is set up before Watch
    // first reads it.
    explicit SignalWatcher(nvse::collector::CollectorServer& server)
        : thread_([this, &server] { Watch(server); }) {}
    // Runs once the server has returned. The thread sees done_ within one tick and is then joined.
    ~SignalWatcher() {
        done_ = true;
        thread_.join();
    }
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

  private:
    void Watch(nvse::collector::CollectorServer& server) {
        const sigset_t set = StopSignals();
        // sigtimedwait waits at most 100 ms, so done_ is checked at least that often. It returns
        // the signal number, or -1 on a time-out.
        const timespec tick{0, 100 * 1000 * 1000};
        bool stopping = false;
        while (!done_) {
            // Once a signal has come, stopping stays true for the rest of the loop.
            stopping = sigtimedwait(&set, nullptr, &tick) > 0 || stopping;
            if (stopping) {
                // Repeated until the server has ended: a stop that comes before the server has
                // begun to accept connections would otherwise be lost.
                server.Stop();
            }
        }
    }

    std::atomic<bool> done_{false};
    std::thread thread_;
};

int Dump(nvse::collector::ReportStore& store, const nvse::collector::DataFolder& folder,
         std::int64_t id) {
    // An unknown id prints a message and exits with 1; otherwise the report's JSON, with its
    // payload path, goes to stdout.
    const auto stored = store.Find(id);
    if (!stored) {
        std::fprintf(stderr, "no report %lld\n", static_cast<long long>(id));
        return 1;
    }
    std::fputs(nvse::collector::ReportJson(*stored, folder.PayloadPath(id)).c_str(), stdout);
    return 0;
}

int AddSymbols(const CollectorOptions& options) {
    const nvse::triage::SymbolFolder folder(options.symbolFolder);
    int status = 0;
    // After a failed file the next one is still tried. The exit status is 1 if any file failed,
    // and every stored path is printed.
    for (const std::string& file : options.addSymbols) {
        std::vector<std::string> stored;
        std::string reason;
        if (!folder.Add(file, stored, reason)) {
            std::fprintf(stderr, "nvsenderror-collector: %s\n", reason.c_str());
            status = 1;
        }
        for (const std::string& path : stored) {
            std::printf("%s\n", path.c_str());
        }
    }
    return status;
}

int AnalyzeDump(const CollectorOptions& options) {
    std::ifstream in(options.analyzeDump, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "nvsenderror-collector: cannot read %s\n",
                     options.analyzeDump.c_str());
        return 1;
    }
    nvse::triage::SymbolSources sources(options.symbolFolder);
    // The whole dump is read into memory. The exit status is 1 when the analysis could not walk
    // the dump.
    const auto analysis =
        nvse::triage::AnalyzeDump(std::string(std::istreambuf_iterator<char>(in), {}), sources);
    std::fputs(nvse::triage::AnalysisText(analysis).c_str(), stdout);
    return analysis.walked ? 0 : 1;
}

int Reanalyze(const CollectorOptions& options, nvse::collector::TriageStore& crashes) {
    nvse::collector::Reanalysis which;
    which.all = options.reanalyzeAll;
    // An option that is not set is passed as 0.
    which.reportId = options.reanalyzeReport.value_or(0);
    which.groupId = options.reanalyzeGroup.value_or(0);
    const auto queued = crashes.Requeue(which, nvse::collector::TimestampNow());
    if (!queued) {
        std::fprintf(stderr, "nvsenderror-collector: the reports cannot be queued\n");
        return 1;
    }
    std::printf("%lld reports queued for analysis\n", static_cast<long long>(*queued));
    return 0;
}

int Serve(const CollectorOptions& options, nvse::collector::ReportStore& store,
          nvse::collector::DataFolder& folder, nvse::collector::TriageStore& crashes) {
    const sigset_t stopSignals = StopSignals();
    // The stop signals are blocked before any thread starts. Threads created later inherit the
    // mask, so only the watcher's sigtimedwait receives these signals.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A write to a closed connection then fails with an error instead of ending the process.
    signal(SIGPIPE, SIG_IGN);

    nvse::collector::AnalysisLimits limits;
    limits.seconds = options.analysisSeconds;
    // Mebibytes to bytes: 512 becomes 536870912.
    limits.memoryBytes = static_cast<std::uint64_t>(options.analysisMemoryMib) << 20;
    nvse::collector::TriageWorker triage(crashes, folder, options.symbolFolder,
                                         options.maxUnpackedBytes, limits);
    triage.Start();
    nvse::collector::UiAccess access;
    nvse::collector::CrashBrowser browser;
    std::string reason;
    // The password file is loaded only when one is given; either failure ends the run with 1.
    if ((!options.uiPasswordFile.empty() && !access.Load(options.uiPasswordFile, reason)) ||
        !browser.Open(folder.DatabasePath(), reason)) {
        std::fprintf(stderr, "nvsenderror-collector: %s\n", reason.c_str());
        return 1;
    }
    nvse::collector::WebPages pages(store, crashes, browser, folder, options.groupsPerPage,
                                    options.reportsPerPage);
    nvse::collector::UiRoutes ui(pages, access, folder);
    nvse::collector::CollectorServer server(options, store, folder, &triage, &crashes, &ui);
    if (!server.Bind(reason)) {
        std::fprintf(stderr, "nvsenderror-collector: %s\n", reason.c_str());
        return 1;
    }
    if (!options.tlsCertificate.empty()) {
        std::fprintf(stderr,
                     "nvsenderror-collector: the built-in TLS server bounds no connections per "
                     "address; facing strangers, put a TLS reverse proxy in front\n");
    }
    std::printf("listening on %s\n", server.Url().c_str());
    std::fflush(stdout);
    // The watcher lives only while Run runs. After Run returns, its destructor ends the signal
    // thread.
    SignalWatcher watcher(server);
    server.Run();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CollectorOptions options;
    std::string reason;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!nvse::collector::ParseOptions(arguments, options, reason)) {
        std::fprintf(stderr, "nvsenderror-collector: %s\n(--help lists the options)\n",
                     reason.c_str());
        return kUsageError;
    }
    // Help, adding symbols and the two analysis modes are checked in this order and return before
    // the data folder is touched, so they need no database.
    if (options.help) {
        std::fputs(nvse::collector::UsageText().c_str(), stdout);
        return 0;
    }
    if (!options.addSymbols.empty()) {
        return AddSymbols(options);
    }
    if (!options.analyzeDump.empty()) {
        return AnalyzeDump(options);
    }
    if (!options.analyzePayload.empty()) {
        return nvse::collector::RunPayloadAnalysis(options.analyzePayload, options.symbolFolder,
                                                   options.maxUnpackedBytes);
    }
    nvse::collector::InitializeXmlParser();
    nvse::collector::DataFolder folder;
    nvse::collector::ReportStore store;
    nvse::collector::TriageStore crashes;
    // The report store and the triage store open the same database file.
    if (!folder.Prepare(options.dataFolder, reason) || !store.Open(folder.DatabasePath(), reason) ||
        !crashes.Open(folder.DatabasePath(), reason)) {
        std::fprintf(stderr, "nvsenderror-collector: %s\n", reason.c_str());
        return 1;
    }
    // Dumping and requeueing need the opened database and return without serving.
    if (options.dumpReport) {
        return Dump(store, folder, *options.dumpReport);
    }
    if (options.reanalyze) {
        return Reanalyze(options, crashes);
    }
    return Serve(options, store, folder, crashes);
}
