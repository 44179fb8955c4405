// The HTTP(S) side of the collector: takes reports and payloads, stores them, answers.
#ifndef NVSE_COLLECTOR_COLLECTOR_SERVER_H_
#define NVSE_COLLECTOR_COLLECTOR_SERVER_H_

#include <httplib.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "answer_switches.h"
#include "collector_options.h"
#include "data_folder.h"
#include "report_store.h"
#include "triage_store.h"
#include "triage_worker.h"
#include "ui_routes.h"

namespace nvse::collector {

class CollectorServer {
  public:
    // triage: where stored payloads are queued for analysis (null: none); ui: the pages
    // (null: none).
    CollectorServer(const CollectorOptions& options, ReportStore& store, DataFolder& folder,
                    TriageWorker* triage = nullptr, TriageStore* crashes = nullptr,
                    UiRoutes* ui = nullptr);
    ~CollectorServer();
    CollectorServer(const CollectorServer&) = delete;
    CollectorServer& operator=(const CollectorServer&) = delete;

    // Sets up the server and binds its socket. False with a reason on failure.
    bool Bind(std::string& reason);
    // The collection URL clients post to.
    std::string Url() const;

    // Serves until Stop is called.
    void Run();
    // Ends Run; held connections are let go first. Callable from any thread.
    void Stop();

  private:
    enum class BodyResult { kComplete, kTooLarge, kBroken, kRefused };
    using BodySink = std::function<bool(const char*, std::size_t)>;

    void InstallRoutes();
    // The largest body taken for this request (0: none).
    std::uint64_t BodyLimit(const httplib::Request& request) const;
    httplib::Server::HandlerResponse RefuseUnreadBody(const httplib::Request& request,
                                                      httplib::Response& response);
    int AnswerExpectContinue(const httplib::Request& request, httplib::Response& response);
    void HandlePost(const httplib::Request& request, httplib::Response& response,
                    const httplib::ContentReader& reader);
    void HandleReport(const httplib::Request& request, httplib::Response& response,
                      const httplib::ContentReader& reader, const std::string& reportType,
                      const AnswerSwitches& switches);
    void HandlePayload(const httplib::Request& request, httplib::Response& response,
                       const httplib::ContentReader& reader, std::int64_t reportId,
                       const AnswerSwitches& switches);
    void HandleShowReport(const httplib::Request& request, httplib::Response& response,
                          bool xmlOnly);
    // Whether the stored reports may be shown to this client.
    bool MayShow(const httplib::Request& request) const;
    void HandleShowCrash(const httplib::Request& request, httplib::Response& response);
    void HandleControl(const httplib::Request& request, httplib::Response& response, bool reset);

    BodyResult ReceiveBody(const httplib::Request& request, const httplib::ContentReader& reader,
                           std::uint64_t limit, const BodySink& sink);
    void Refuse(const httplib::Request& request, httplib::Response& response,
                const httplib::ContentReader& reader, int status, const std::string& reason);
    void AnswerBodyProblem(httplib::Response& response, BodyResult result, std::uint64_t limit);
    // Applies the delay, hang and status switches; true when the answer has been given by them.
    bool ActOnSwitches(httplib::Response& response, const AnswerSwitches& switches);
    bool SwitchesFor(const httplib::Request& request, AnswerSwitches& switches,
                     std::string& reason);
    void Hold();
    void Pause(int milliseconds);

    const CollectorOptions& options_;
    ReportStore& store_;
    DataFolder& folder_;
    TriageWorker* triage_;
    TriageStore* crashes_;
    UiRoutes* ui_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;

    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    AnswerSwitches switches_;
};

}  // namespace nvse::collector

#endif  // NVSE_COLLECTOR_COLLECTOR_SERVER_H_
