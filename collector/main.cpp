// nvsenderror-collector: a reference collection server for error reports and their payloads.
#include <signal.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "collector_options.h"
#include "collector_server.h"
#include "data_folder.h"
#include "report_document.h"
#include "report_json.h"
#include "report_store.h"

namespace {

using nvse::collector::CollectorOptions;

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
    explicit SignalWatcher(nvse::collector::CollectorServer& server)
        : thread_([this, &server] { Watch(server); }) {}
    ~SignalWatcher() {
        done_ = true;
        thread_.join();
    }
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

  private:
    void Watch(nvse::collector::CollectorServer& server) {
        const sigset_t set = StopSignals();
        const timespec tick{0, 100 * 1000 * 1000};
        bool stopping = false;
        while (!done_) {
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
    const auto stored = store.Find(id);
    if (!stored) {
        std::fprintf(stderr, "no report %lld\n", static_cast<long long>(id));
        return 1;
    }
    std::fputs(nvse::collector::ReportJson(*stored, folder.PayloadPath(id)).c_str(), stdout);
    return 0;
}

int Serve(const CollectorOptions& options, nvse::collector::ReportStore& store,
          nvse::collector::DataFolder& folder) {
    const sigset_t stopSignals = StopSignals();
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    nvse::collector::CollectorServer server(options, store, folder);
    std::string reason;
    if (!server.Bind(reason)) {
        std::fprintf(stderr, "nvsenderror-collector: %s\n", reason.c_str());
        return 1;
    }
    std::printf("listening on %s\n", server.Url().c_str());
    std::fflush(stdout);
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
    if (options.help) {
        std::fputs(nvse::collector::UsageText().c_str(), stdout);
        return 0;
    }
    nvse::collector::InitializeXmlParser();
    nvse::collector::DataFolder folder;
    nvse::collector::ReportStore store;
    if (!folder.Prepare(options.dataFolder, reason) || !store.Open(folder.DatabasePath(), reason)) {
        std::fprintf(stderr, "nvsenderror-collector: %s\n", reason.c_str());
        return 1;
    }
    if (options.dumpReport) {
        return Dump(store, folder, *options.dumpReport);
    }
    return Serve(options, store, folder);
}
