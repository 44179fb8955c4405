/*
 * Runs the collector's HTTP or HTTPS server, which takes XML crash reports and the zip payloads
 * that follow them, stores them, and answers each client with an XML document. Bind builds the
 * server, installs every route and binds the socket; Run then serves until Stop. Each post passes
 * the pre-routing and Expect: 100-continue checks, then HandlePost chooses the answer switches,
 * checks the content type and report ID, and hands off to HandleReport or HandlePayload. Both read
 * the body through ReceiveBody under a size limit before anything is stored. mutex_ guards the
 * shared switches_ and stopping_, and Stop wakes any Hold or Pause waiting on stopped_.
 */
#include "collector_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <sys/socket.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

#include "answer_document.h"
#include "guarded_server.h"
#include "report_document.h"
#include "report_json.h"
#include "request_target.h"
#include "zip_check.h"

namespace nvse::collector {
namespace {

// A body this much over its limit is still read (and thrown away) to the end, so that the client
// sees the refusal instead of a reset connection; beyond that it is left unread and the
// connection closed. Nothing of a refused body is kept.
constexpr std::uint64_t kDrainBytes = 1024 * 1024;
constexpr char kXmlType[] = "text/xml; charset=UTF-8";
constexpr char kTextType[] = "text/plain; charset=UTF-8";
constexpr int kWriteTimeoutSeconds = 30;

// The routes of the HTTP server are regular expressions: the collection path is matched
// literally.
std::string EscapeRegex(const std::string& text) {
    static constexpr std::string_view kSpecial = ".^$|()[]{}*+?\\";
    std::string escaped;
    // Each special character gets a backslash, so the route matches only the literal path: "/a.b"
    // becomes "/a\.b", where the dot no longer matches any character, and "/j/crashbin" passes
    // through unchanged.
    for (const char c : text) {
        if (kSpecial.find(c) != std::string_view::npos) {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

bool IsLoopback(const std::string& address) {
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, address.c_str(), &v6) != 1) {
        return false;
    }
    if (IN6_IS_ADDR_LOOPBACK(&v6)) {
        return true;
    }
    // Bytes 12 to 15 of a v4-mapped address hold the IPv4 address, so byte 12 is its first octet.
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

// The result is false with no header, and also when the value is not entirely an unsigned number:
// "12abc" stops short of the end, while "-1" and values too large for 64 bits fail in from_chars.
bool DeclaredLength(const httplib::Request& request, std::uint64_t& length) {
    if (!request.has_header("Content-Length")) {
        return false;
    }
    const auto text = request.get_header_value("Content-Length");
    const auto result = std::from_chars(text.data(), text.data() + text.size(), length);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

void SetXml(httplib::Response& response, int status, const std::string& document) {
    response.status = status;
    response.set_content(document, kXmlType);
}

void SocketOptions(socket_t socket) {
    const int yes = 1;
    // SO_REUSEADDR lets a restarted collector bind its port again while connections from the
    // previous run still linger in TIME_WAIT.
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

}  // namespace

// options_ is kept by reference, so the options must outlive the server. switches_ starts as a
// copy of the startup switches, which /control/reset restores later. A null triage, crashes or ui
// pointer turns off that feature.
CollectorServer::CollectorServer(const CollectorOptions& options, ReportStore& store,
                                 DataFolder& folder, TriageWorker* triage, TriageStore* crashes,
                                 UiRoutes* ui)
    : options_(options),
      store_(store),
      folder_(folder),
      triage_(triage),
      crashes_(crashes),
      ui_(ui),
      switches_(options.switches) {}

CollectorServer::~CollectorServer() = default;

bool CollectorServer::Bind(std::string& reason) {
    if (options_.tlsCertificate.empty()) {
        // Only plain HTTP goes through GuardedServer, so the per-address connection bound and its
        // read and write timeouts apply only without TLS.
        server_ = std::make_unique<GuardedServer>(
            options_.connectionsPerAddress, options_.readTimeoutSeconds, kWriteTimeoutSeconds);
    } else {
        server_ = std::make_unique<httplib::SSLServer>(options_.tlsCertificate.c_str(),
                                                       options_.tlsKey.c_str());
    }
    // For the TLS server this fails when the certificate or key cannot be loaded, which is what
    // the reason reports.
    if (!server_->is_valid()) {
        reason = "cannot use the TLS certificate or key";
        return false;
    }
    const auto threads = static_cast<std::size_t>(options_.threads);
    server_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server_->set_socket_options(SocketOptions);
    // One request per connection: a refused body may be left unread, and the connection must
    // not be read on as if it held a further request.
    server_->set_keep_alive_max_count(1);
    server_->set_read_timeout(options_.readTimeoutSeconds, 0);
    server_->set_write_timeout(kWriteTimeoutSeconds, 0);
    // httplib must allow the largest body that ReceiveBody still drains. With the defaults that is
    // max(1 MiB, 256 MiB) + 1 MiB = 269484032 bytes. A lower cap would cut off bodies that are
    // being drained, so the client would never see the refusal.
    server_->set_payload_max_length(static_cast<std::size_t>(
        std::max(options_.maxReportBytes, options_.maxPayloadBytes) + kDrainBytes));
    // Routes are installed before binding, so no request can arrive before its handler exists.
    InstallRoutes();
    // Port 0 lets the system choose a port, and bind_to_any_port returns it, or a value of zero or
    // less on failure. A failed bind_to_port leaves port_ at 0, so one check covers both cases.
    if (options_.port == 0) {
        port_ = server_->bind_to_any_port(options_.bind);
    } else if (server_->bind_to_port(options_.bind, options_.port)) {
        port_ = options_.port;
    }
    if (port_ <= 0) {
        reason = "cannot listen on " + options_.bind + " port " + std::to_string(options_.port);
        return false;
    }
    return true;
}

std::string CollectorServer::Url() const {
    const bool v6 = options_.bind.find(':') != std::string::npos;
    const std::string host = v6 ? "[" + options_.bind + "]" : options_.bind;
    const std::string scheme = options_.tlsCertificate.empty() ? "http" : "https";
    return scheme + "://" + host + ":" + std::to_string(port_) + options_.path;
}

void CollectorServer::Run() {
    // This blocks the calling thread and requires a successful Bind, because server_ is null
    // before it.
    server_->listen_after_bind();
}

void CollectorServer::Stop() {
    {
        // stopping_ is set under the lock before notifying, so a Hold or Pause that checks its
        // predicate cannot miss the wake-up and wait out its full time.
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stopped_.notify_all();
    // server_ is still null when Bind was never called.
    if (server_) {
        server_->stop();
    }
}

void CollectorServer::InstallRoutes() {
    using httplib::ContentReader;
    using httplib::Request;
    using httplib::Response;
    // The pre-routing handler runs for every request before any route is matched.
    server_->set_pre_routing_handler(
        [this](const Request& q, Response& r) { return RefuseUnreadBody(q, r); });
    server_->set_expect_100_continue_handler(
        [this](const Request& q, Response& r) { return AnswerExpectContinue(q, r); });
    // httplib tries the routes of a method in the order they were registered, so the catch-all
    // Post below is registered last and every earlier route keeps its own path.
    server_->Post(EscapeRegex(options_.path),
                  [this](const Request& q, Response& r, const ContentReader& reader) {
                      HandlePost(q, r, reader);
                  });
    // A match has 1 to 10 digits, at most 9999999999, so the handlers' from_chars always fits in
    // int64.
    server_->Get(R"(/reports/(\d{1,10}))",
                 [this](const Request& q, Response& r) { HandleShowReport(q, r, false); });
    server_->Get(R"(/reports/(\d{1,10})/xml)",
                 [this](const Request& q, Response& r) { HandleShowReport(q, r, true); });
    server_->Get(R"(/reports/(\d{1,10})/crash)",
                 [this](const Request& q, Response& r) { HandleShowCrash(q, r); });
    if (ui_ != nullptr) {
        ui_->Install(*server_);
    }
    if (options_.testControl) {
        server_->Post("/control/switches",
                      [this](const Request& q, Response& r) { HandleControl(q, r, false); });
        server_->Get("/control/switches",
                     [this](const Request& q, Response& r) { HandleControl(q, r, false); });
        server_->Post("/control/reset",
                      [this](const Request& q, Response& r) { HandleControl(q, r, true); });
    }
    // Posts anywhere else are refused without keeping their bodies.
    const std::string elsewhere =
        options_.testControl ? "(?!/control/(switches|reset)$).*" : std::string(".*");
    server_->Post(elsewhere, [this](const Request& q, Response& r, const ContentReader& reader) {
        Refuse(q, r, reader, 404, "nothing is collected here");
    });
    // An exception thrown by any handler is answered with 500 and a refusal document instead of
    // dropping the connection.
    server_->set_exception_handler([](const Request&, Response& r, std::exception_ptr) {
        SetXml(r, 500, RefusalAnswer("internal error"));
    });
    // Each request is logged to stderr as one line with the time, client address, method, target
    // and final status.
    server_->set_logger([](const Request& q, const Response& r) {
        std::fprintf(stderr, "%s %s %s %s -> %d\n", TimestampNow().c_str(), q.remote_addr.c_str(),
                     q.method.c_str(), q.target.c_str(), r.status);
    });
}

std::uint64_t CollectorServer::BodyLimit(const httplib::Request& request) const {
    // Only posts to the collection path may carry a body, so every other request gets a limit of
    // 0.
    if (request.method != "POST" || request.path != options_.path) {
        return 0;
    }
    const auto parameters = QueryParameters(request.target);
    std::int64_t id = 0;
    // Only a missing report ID selects the report limit. A malformed ID gets the larger payload
    // limit here, and HandlePost refuses it later.
    return ParseReportId(parameters, id) == ReportIdParse::kNone ? options_.maxReportBytes
                                                                 : options_.maxPayloadBytes;
}

httplib::Server::HandlerResponse CollectorServer::RefuseUnreadBody(const httplib::Request& request,
                                                                   httplib::Response& response) {
    // Posts read their bodies themselves, bounded; other methods take no body at all.
    std::uint64_t declared = 0;
    // "Content-Length: 0" counts as no body. A length that cannot be parsed, or any
    // Transfer-Encoding header, counts as a body.
    const bool hasBody = request.has_header("Transfer-Encoding") ||
                         (request.has_header("Content-Length") &&
                          (!DeclaredLength(request, declared) || declared > 0));
    if (request.method == "POST" || !hasBody) {
        return httplib::Server::HandlerResponse::Unhandled;
    }
    // The body of a refused non-post is never read, so the connection is closed rather than read
    // on.
    response.set_header("Connection", "close");
    SetXml(response, 400, RefusalAnswer("a body is not taken here"));
    return httplib::Server::HandlerResponse::Handled;
}

// httplib calls this handler when a client sends "Expect: 100-continue". Returning 100 lets the
// client send its body, while any other status is answered at once and the body never arrives.
int CollectorServer::AnswerExpectContinue(const httplib::Request& request,
                                          httplib::Response& response) {
    // A client that waits for leave to send its body is refused by the declared length alone.
    std::uint64_t declared = 0;
    const std::uint64_t limit = BodyLimit(request);
    if (request.method == "POST" && request.path != options_.path) {
        response.set_header("Connection", "close");
        SetXml(response, 404, RefusalAnswer("nothing is collected here"));
        return 404;
    }
    // A missing or unparseable length falls through to 100, so chunked bodies are bounded later by
    // ReceiveBody.
    if (DeclaredLength(request, declared) && declared > limit) {
        response.set_header("Connection", "close");
        SetXml(response, 413,
               RefusalAnswer("the body is larger than " + std::to_string(limit) + " bytes"));
        return 413;
    }
    return 100;
}

void CollectorServer::HandlePost(const httplib::Request& request, httplib::Response& response,
                                 const httplib::ContentReader& reader) {
    AnswerSwitches switches;
    std::string reason;
    // The checks run in order: switches, then content type, then report ID. Every refusal goes
    // through Refuse, which drains the body so the client can read the answer.
    if (!SwitchesFor(request, switches, reason)) {
        Refuse(request, response, reader, 400, reason);
        return;
    }
    const auto reportType = ReportTypeOf(request.get_header_value("Content-Type"));
    if (!reportType) {
        Refuse(request, response, reader, 415,
               "the content type is not application/x-orvane-<type>-report");
        return;
    }
    std::int64_t reportId = 0;
    switch (ParseReportId(QueryParameters(request.target), reportId)) {
        case ReportIdParse::kNone:
            HandleReport(request, response, reader, *reportType, switches);
            return;
        case ReportIdParse::kMalformed:
            Refuse(request, response, reader, 400, "the report ID is not valid");
            return;
        case ReportIdParse::kValid:
            HandlePayload(request, response, reader, reportId, switches);
            return;
    }
}

void CollectorServer::HandleReport(const httplib::Request& request, httplib::Response& response,
                                   const httplib::ContentReader& reader,
                                   const std::string& reportType, const AnswerSwitches& switches) {
    std::string body;
    // The report is collected in memory, so at most maxReportBytes of it is held.
    const auto result = ReceiveBody(request, reader, options_.maxReportBytes,
                                    [&](const char* bytes, std::size_t count) {
                                        body.append(bytes, count);
                                        return true;
                                    });
    if (result != BodyResult::kComplete) {
        AnswerBodyProblem(response, result, options_.maxReportBytes);
        return;
    }
    // Switches act only after the whole body has been read, so a forced status or hang is answered
    // even for a report that would fail validation.
    if (ActOnSwitches(response, switches)) {
        return;
    }
    const ReportDocument document = ReadReportDocument(body);
    if (!document.valid) {
        SetXml(response, 400, RefusalAnswer(document.reason));
        return;
    }
    const std::string receivedAt = TimestampNow();
    // The reportType from the document wins, and the type from Content-Type is used only when the
    // document gives none.
    const std::int64_t id = store_.AddReport(
        {receivedAt, request.remote_addr, request.get_header_value("Content-Type"),
         document.reportType.empty() ? reportType : document.reportType, document.trnUid,
         document.productName, document.storedXml, document.productVersion});
    // An ID of 0 is how AddReport reports a failure to store.
    if (id == 0) {
        SetXml(response, 500, RefusalAnswer("the report could not be stored"));
        return;
    }
    // The delay switch comes after storing, so a delayed answer still refers to a stored report.
    Pause(switches.delayMs);
    SetXml(response, 200,
           switches.malformed ? MalformedAnswer()
                              : ReportAnswer(document.trnUid, id, receivedAt, switches));
}

void CollectorServer::HandlePayload(const httplib::Request& request, httplib::Response& response,
                                    const httplib::ContentReader& reader, std::int64_t reportId,
                                    const AnswerSwitches& switches) {
    // A payload is accepted only for a report that is already stored.
    if (!store_.HasReport(reportId)) {
        Refuse(request, response, reader, 404, "no report has this ID");
        return;
    }
    PayloadFile file;
    if (!file.Create(folder_.payloads(), reportId)) {
        Refuse(request, response, reader, 500, "the payload cannot be stored");
        return;
    }
    std::uint64_t size = 0;
    const auto result = ReceiveBody(request, reader, options_.maxPayloadBytes,
                                    [&](const char* bytes, std::size_t count) {
                                        // size counts only the bytes handed to the sink, and
                                        // ReceiveBody never passes bytes beyond the limit.
                                        size += count;
                                        return file.Append(bytes, count);
                                    });
    if (result != BodyResult::kComplete) {
        AnswerBodyProblem(response, result, options_.maxPayloadBytes);
        return;
    }
    if (ActOnSwitches(response, switches)) {
        return;
    }
    // The file is finished before the zip check, which reads it from its temporary path. Only an
    // archive within the unpacked-size and entry-count bounds is committed to its final path.
    if (!file.Finish()) {
        SetXml(response, 500, RefusalAnswer("the payload cannot be stored"));
        return;
    }
    const ZipSummary zip =
        CheckZipFile(file.temporaryPath(), {options_.maxUnpackedBytes, options_.maxArchiveEntries});
    if (!zip.valid) {
        SetXml(response, 400, RefusalAnswer(zip.reason));
        return;
    }
    const std::string receivedAt = TimestampNow();
    if (!file.Commit(folder_.PayloadPath(reportId)) ||
        !store_.SetPayload(reportId, size, receivedAt)) {
        SetXml(response, 500, RefusalAnswer("the payload cannot be stored"));
        return;
    }
    // The payload is queued for analysis only after both the file and the store have recorded it.
    if (triage_ != nullptr) {
        triage_->Queue(reportId);
    }
    Pause(switches.delayMs);
    SetXml(response, 200,
           switches.malformed ? MalformedAnswer() : PayloadAnswer(reportId, receivedAt, size));
}

bool CollectorServer::MayShow(const httplib::Request& request) const {
    // With the pages on, the collector may sit behind a proxy on this machine (every client then
    // looks local): showing a report takes the password.
    if (ui_ != nullptr && ui_->enabled()) {
        return ui_->Authorized(request);
    }
    // Without the pages, only clients with a loopback address may view reports.
    return IsLoopback(request.remote_addr);
}

void CollectorServer::HandleShowReport(const httplib::Request& request, httplib::Response& response,
                                       bool xmlOnly) {
    if (!MayShow(request)) {
        // The answer is a bare 403 with no body.
        response.status = 403;
        return;
    }
    std::int64_t id = 0;
    const std::string text = request.matches[1];
    std::from_chars(text.data(), text.data() + text.size(), id);
    const auto stored = store_.Find(id);
    if (!stored) {
        response.status = 404;
        return;
    }
    if (xmlOnly) {
        response.set_content(stored->report.xml, kXmlType);
        return;
    }
    // The JSON answer is built from the stored report together with the path where its payload
    // would be kept.
    response.set_content(ReportJson(*stored, folder_.PayloadPath(id)), "application/json");
}

void CollectorServer::HandleShowCrash(const httplib::Request& request,
                                      httplib::Response& response) {
    // Without a triage store the route answers 403, exactly as it does for a client that is not
    // allowed.
    if (!MayShow(request) || crashes_ == nullptr) {
        response.status = 403;
        return;
    }
    std::int64_t id = 0;
    const std::string text = request.matches[1];
    std::from_chars(text.data(), text.data() + text.size(), id);
    const auto crash = crashes_->Find(id);
    if (!crash) {
        response.status = 404;
        return;
    }
    // The answer is "signature\t<sig>\n", then "reason\t<reason>\n" only when a reason exists, and
    // then the analysis text unchanged.
    std::string answer = "signature\t" + crash->signature + "\n";
    if (!crash->reason.empty()) {
        answer += "reason\t" + crash->reason + "\n";
    }
    response.set_content(answer + crash->analysis, kTextType);
}

void CollectorServer::HandleControl(const httplib::Request& request, httplib::Response& response,
                                    bool reset) {
    // Control always requires a loopback address, even when the pages are protected by a password.
    if (!IsLoopback(request.remote_addr)) {
        response.status = 403;
        return;
    }
    // The lock covers the whole update, so SwitchesFor always copies a complete set of switches.
    // Both GET and POST apply query parameters here.
    const std::lock_guard lock(mutex_);
    std::string reason;
    if (reset) {
        switches_ = options_.switches;
    } else if (!ApplySwitchParameters(QueryParameters(request.target), switches_, reason)) {
        response.status = 400;
        response.set_content(reason + "\n", kTextType);
        return;
    }
    response.set_content(DescribeSwitches(switches_), kTextType);
}

CollectorServer::BodyResult CollectorServer::ReceiveBody(const httplib::Request& request,
                                                         const httplib::ContentReader& reader,
                                                         std::uint64_t limit,
                                                         const BodySink& sink) {
    // Example with a 1 MiB limit: a declared 1.5 MiB body is 0.5 MiB over, within kDrainBytes, so
    // it is read and discarded and the result is kTooLarge. A declared 3 MiB body is 2 MiB over,
    // so it is left unread and the result is kRefused.
    std::uint64_t declared = 0;
    if (DeclaredLength(request, declared) && declared > limit) {
        if (declared - limit > kDrainBytes) {
            return BodyResult::kRefused;  // left unread: the connection is closed after the answer
        }
        reader([](const char*, std::size_t) { return true; });
        return BodyResult::kTooLarge;
    }
    std::uint64_t received = 0;
    bool tooLarge = false;
    bool sinkFailed = false;
    // A chunk that would push the total past the limit never reaches the sink, so the sink only
    // ever sees whole chunks that keep the total within the limit.
    const bool complete = reader([&](const char* bytes, std::size_t count) {
        received += count;
        if (received > limit) {
            tooLarge = true;
            // Returning false stops the reader once the excess passes kDrainBytes, and complete
            // then comes back false.
            return received - limit <= kDrainBytes;
        }
        if (tooLarge) {
            return true;
        }
        sinkFailed = !sink(bytes, count);
        return !sinkFailed;
    });
    if (tooLarge) {
        return complete ? BodyResult::kTooLarge : BodyResult::kRefused;
    }
    // A failed sink, or a reader that stops for any other reason such as a lost connection, gives
    // kBroken.
    return complete && !sinkFailed ? BodyResult::kComplete : BodyResult::kBroken;
}

void CollectorServer::Refuse(const httplib::Request& request, httplib::Response& response,
                             const httplib::ContentReader& reader, int status,
                             const std::string& reason) {
    // Read what the client sends (up to a limit) so that it gets to see the answer.
    const auto result =
        ReceiveBody(request, reader, 0, [](const char*, std::size_t) { return true; });
    // After kRefused or kBroken, unread bytes may remain on the socket, so the connection is
    // closed.
    if (result == BodyResult::kRefused || result == BodyResult::kBroken) {
        response.set_header("Connection", "close");
    }
    SetXml(response, status, RefusalAnswer(reason));
}

// Callers pass only failures here: kBroken gives 400, while kTooLarge and kRefused give 413, and
// kRefused also closes the connection.
void CollectorServer::AnswerBodyProblem(httplib::Response& response, BodyResult result,
                                        std::uint64_t limit) {
    if (result == BodyResult::kBroken) {
        response.set_header("Connection", "close");
        SetXml(response, 400, RefusalAnswer("the body could not be read or stored"));
        return;
    }
    if (result == BodyResult::kRefused) {
        response.set_header("Connection", "close");
    }
    SetXml(response, 413,
           RefusalAnswer("the body is larger than " + std::to_string(limit) + " bytes"));
}

bool CollectorServer::ActOnSwitches(httplib::Response& response, const AnswerSwitches& switches) {
    // A hang holds the request until holdLimitMs passes or Stop is called, then answers 503 and
    // closes the connection.
    if (switches.hang) {
        Hold();
        response.set_header("Connection", "close");
        SetXml(response, 503, RefusalAnswer("held without an answer"));
        return true;
    }
    // A nonzero status switch answers with that status after the delay, and no report or payload
    // is stored.
    if (switches.httpStatus != 0) {
        Pause(switches.delayMs);
        SetXml(response, switches.httpStatus, RefusalAnswer("answered as told"));
        return true;
    }
    return false;
}

bool CollectorServer::SwitchesFor(const httplib::Request& request, AnswerSwitches& switches,
                                  std::string& reason) {
    {
        // A copy is taken under the lock, so a concurrent control request cannot change the
        // switches partway through this request.
        const std::lock_guard lock(mutex_);
        switches = switches_;
    }
    // Per-request query switches apply only with test control on and only to loopback clients.
    // Every other client gets the shared switches, and its parameters are ignored.
    if (!options_.testControl || !IsLoopback(request.remote_addr)) {
        return true;
    }
    // The parameters change only this request's copy and leave the shared switches_ alone.
    return ApplySwitchParameters(QueryParameters(request.target), switches, reason);
}

void CollectorServer::Hold() {
    // wait_for with a predicate returns as soon as stopping_ is true, or at once if Stop already
    // ran. Otherwise it waits holdLimitMs, which by default is 600000 ms, or ten minutes.
    std::unique_lock lock(mutex_);
    stopped_.wait_for(lock, std::chrono::milliseconds(options_.holdLimitMs),
                      [this] { return stopping_; });
}

void CollectorServer::Pause(int milliseconds) {
    // A zero or negative delay skips the lock completely.
    if (milliseconds <= 0) {
        return;
    }
    std::unique_lock lock(mutex_);
    // wait_for releases mutex_ while it waits, so a paused request does not block other requests
    // from reading the switches.
    stopped_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return stopping_; });
}

}  // namespace nvse::collector
