// Each network client against the real collector on 127.0.0.1, driven step by step as the send
// flow drives it: report, answer, payload, and the ways an exchange goes wrong.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "exchange_fixture.h"
#include "loopback_port.h"
#include "raw_http_server.h"

namespace nvse::test {
namespace {

// Runs once for each client kind through the instantiation below.
class ClientExchangeTest : public ExchangeTest {};

TEST_P(ClientExchangeTest, ReportAndPayloadReachTheCollector) {
    StartCollector();
    std::vector<std::uint64_t> reports;
    // Collects every byte count the client reports; returning false lets the transfer go on, while
    // true cancels it, as the cancel test shows.
    SetTransferProgressProbe([&](std::uint64_t bytes) {
        reports.push_back(bytes);
        return false;
    });
    MakeClient(collector().url());
    const std::string report = ReportXml();
    const PostOutcome posted = ConnectAndPostReport(collector().url());
    ASSERT_EQ(posted.sent, 1) << NetworkErrors();
    const ResponseRecord answer = Parse(posted.answer);
    ASSERT_GT(answer.reportId, 0);
    EXPECT_EQ(answer.sendPayload, 1);

    // 300,000 random bytes do not compress, so the archive's file size is what the sum check below
    // adds to the report's length.
    const auto archive = MakeArchive(300 * 1000);
    const auto archiveSize = std::filesystem::file_size(archive);
    // The report id must be set before the payload post, which goes to the URL with the id as its
    // query.
    ASSERT_EQ(client_->SetReportId(answer.reportId), 1);
    const PostOutcome payload = PostFile(archive);
    EXPECT_EQ(payload.sent, 1) << NetworkErrors();
    client_->Close();

    // The collector stores a payload under data/payloads/<id>.zip, so the bytes compare one to one
    // with the archive posted.
    EXPECT_EQ(ReadWholeFile(PayloadPath(answer.reportId)), ReadWholeFile(archive));
    EXPECT_EQ(std::accumulate(reports.begin(), reports.end(), std::uint64_t{0}),
              report.size() + archiveSize)
        << "every byte posted is reported once";
    EXPECT_TRUE(TempFiles().empty()) << "no answer file is left behind";
    EXPECT_EQ(NetworkErrors(), "");
    if (IsWinInet()) {
        // The HTTP-layer client logs one request status per post: one for the report and one for
        // the payload.
        EXPECT_EQ(Records("Request Status:"), (std::vector<std::string>{"OK", "OK"}));
        ASSERT_FALSE(Records("Response HTTP Header:").empty());
        EXPECT_EQ(Records("Response HTTP Header:")[0].rfind("HTTP/1.1 200 OK", 0), 0u);
    } else {
        EXPECT_EQ(reports.size(), 2u) << "one report after each completed post";
    }
}

TEST_P(ClientExchangeTest, AnswerRefusingThePayloadWithDetails) {
    StartCollector({"--no-payload", "--details", "Known problem & fixed in 7.1"});
    MakeClient(collector().url());
    const PostOutcome posted = ConnectAndPostReport(collector().url());
    ASSERT_EQ(posted.sent, 1) << NetworkErrors();
    const ResponseRecord answer = Parse(posted.answer);
    EXPECT_GT(answer.reportId, 0);
    EXPECT_EQ(answer.sendPayload, 0);
    EXPECT_STREQ(answer.details.c_str(), "Known problem & fixed in 7.1");
}

TEST_P(ClientExchangeTest, ServerErrorFailsThePostWithTheStatusLogged) {
    StartCollector({"--status", "500"});
    MakeClient(collector().url());
    const PostOutcome posted = ConnectAndPostReport(collector().url());
    EXPECT_EQ(posted.sent, 0);
    // A 500 answer makes the post fail without an exception, unlike the time-out and
    // refused-connection cases.
    EXPECT_FALSE(posted.threw) << "an answer is not a network failure";
    if (IsWinInet()) {
        EXPECT_EQ(Records("Request Status:"), std::vector<std::string>{"Internal Server Error"});
    } else {
        EXPECT_NE(NetworkErrors().find("500"), std::string::npos) << NetworkErrors();
    }
}

TEST_P(ClientExchangeTest, ServerThatNeverAnswersEndsByTheTimeOut) {
    // A 1.5 s time-out keeps the hanging collector from stalling the test. Only the HTTP-layer
    // client throws, but both log the time-out text.
    SetEnv("NVSE_NETWORK_TIMEOUT_MS", "1500");
    StartCollector({"--hang"});
    MakeClient(collector().url());
    const PostOutcome posted = ConnectAndPostReport(collector().url());
    EXPECT_EQ(posted.sent, 0);
    EXPECT_EQ(posted.threw, IsWinInet());
    EXPECT_NE(NetworkErrors().find("Timeout was reached"), std::string::npos) << NetworkErrors();
    client_->Close();
    // Closing after a failed post must leave no answer file in the temporary folder.
    EXPECT_TRUE(TempFiles().empty());
}

TEST_P(ClientExchangeTest, NoServerListeningFailsWithTheReason) {
    const std::string url =
        "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/j/crashbin";
    MakeClient(url);
    const PostOutcome posted = ConnectAndPostReport(url);
    EXPECT_EQ(posted.sent, 0);
    EXPECT_EQ(posted.threw, IsWinInet());
    EXPECT_NE(NetworkErrors().find("Couldn't connect to server"), std::string::npos)
        << NetworkErrors();
}

TEST_P(ClientExchangeTest, MalformedAnswerIsHandedOverAsItCame) {
    StartCollector({"--malformed-answer"});
    MakeClient(collector().url());
    const PostOutcome posted = ConnectAndPostReport(collector().url());
    ASSERT_EQ(posted.sent, 1);
    // The raw answer is handed back even though it is not well-formed XML.
    EXPECT_NE(posted.answer.find("<ReportID>1</ReportID></RPN"), std::string::npos);
    ResponseRecord record;
    ResponseParser parser(platform::Utf8ToUtf16(posted.answer), &record);
    EXPECT_NE(parser.Parse(handler_.get()), 0);
    EXPECT_EQ(Records("Error Parsing XML:").size(), 3u)
        << "bytes, UTF-16 text, and the text without its UTF-8 declaration";
}

TEST_P(ClientExchangeTest, AnswerLongerThanOneMebibyteIsCutThereWithARecord) {
    RawHttpServer server;
    // 3 << 20 spaces make a body of over 3 MiB; the client keeps the first 1,048,576 bytes, which
    // begin with the report id.
    server.SetAnswer({200, "OK", "<RPN><ReportID>3</ReportID>" + std::string(3 << 20, ' ')});
    MakeClient(server.Url());
    const PostOutcome posted = ConnectAndPostReport(server.Url());
    ASSERT_EQ(posted.sent, 1) << NetworkErrors();
    EXPECT_EQ(posted.answer.size(), 1024u * 1024u);
    EXPECT_EQ(posted.answer.rfind("<RPN><ReportID>3</ReportID>", 0), 0u);
    const auto messages = Records("Message:");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("longer than 1048576 bytes"), std::string::npos) << messages[0];
    client_->Close();
    EXPECT_TRUE(TempFiles().empty());
}

TEST_P(ClientExchangeTest, RequestCarriesTheHeaderLinesAndNoExpectation) {
    RawHttpServer server;
    server.SetAnswer({200, "OK", "<RPN/>"});
    MakeClient(server.Url());
    // 20,000 random bytes let the body comparison catch any change in the client.
    const std::string body = RandomBytes(20000);
    Connect(server.Url());
    ASSERT_EQ(Post(body).sent, 1) << NetworkErrors();
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& head = requests[0].head;
    EXPECT_EQ(head.rfind("POST /j/crashbin HTTP/1.1\r\n", 0), 0u) << head;
    for (const std::string& line : {std::string("User-Agent: Norvik/7.0/1\r\n"),
                                    "Content-type: " + std::string(kReportType) + "\r\n"}) {
        EXPECT_NE(head.find(line), std::string::npos) << line << " in\n" << head;
    }
    std::string lower = head;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    // The head is lowercased, so the check holds for any capitalization. It expects a space after
    // the colon, which HeaderBlock does not send.
    EXPECT_NE(lower.find("content-length: 20000\r\n"), std::string::npos) << head;
    EXPECT_EQ(lower.find("expect:"), std::string::npos) << head;
    EXPECT_EQ(requests[0].body, body);
}

TEST_P(ClientExchangeTest, PayloadGoesToTheUrlWithTheReportIdAsQuery) {
    RawHttpServer server;
    server.SetAnswer({200, "OK", "<RPN/>"});
    // A URL that has a query already gets a second "?" from the client on the HTTP layer,
    // which appends to the object; the WebLink client appends to the whole URL.
    const std::string url = server.Url("/j/crashbin?site=7");
    MakeClient(url);
    Connect(url);
    ASSERT_EQ(Post("<RPN/>").sent, 1);
    ASSERT_EQ(client_->SetReportId(4711), 1);
    ASSERT_EQ(Post("zip").sent, 1);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].head.rfind("POST /j/crashbin?site=7 HTTP/1.1\r\n", 0), 0u);
    EXPECT_EQ(requests[1].head.rfind("POST /j/crashbin?site=7?reportid=4711 HTTP/1.1\r\n", 0), 0u)
        << requests[1].head;
}

TEST_P(ClientExchangeTest, PayloadPathThatIsALinkIsNotFollowed) {
    RawHttpServer server;
    server.SetAnswer({200, "OK", "<RPN/>"});
    const auto target = MakeArchive(1000);
    const auto link = std::filesystem::path(scratch_.Path()) / "link.zip";
    // The payload path is a symbolic link to a real archive. SendFile must return 0, post nothing
    // and send one notice.
    std::filesystem::create_symlink(target, link);
    MakeClient(server.Url());
    Connect(server.Url());
    EXPECT_EQ(client_->SendFile(HeaderBlock(1000), link.string(), 1000), 0);
    EXPECT_TRUE(server.Requests().empty());
    ASSERT_EQ(notifier_.messages.size(), 1u);
    EXPECT_NE(notifier_.messages[0].find("payload was not sent"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(BothClients, ClientExchangeTest,
                         ::testing::Values(ClientKind::kWebLink, ClientKind::kWinInet), KindName);

// --- the client on the HTTP layer only --------------------------------------------------------

class HttpLayerClientTest : public ExchangeTest {};

// Tests the 4096-byte pieces the HTTP-layer client writes.
TEST_P(HttpLayerClientTest, BodyGoesOutIn4096BytePiecesWithAReportAfterEach) {
    RawHttpServer server;
    server.SetAnswer({200, "OK", "<RPN/>"});
    std::vector<std::uint64_t> pieces;
    SetTransferProgressProbe([&](std::uint64_t bytes) {
        pieces.push_back(bytes);
        return false;
    });
    MakeClient(server.Url());
    Connect(server.Url());
    // 10 × 4096 + 100 = 41,060 bytes should give ten reports of 4096 and a last one of 100.
    const std::string body = RandomBytes(10 * 4096 + 100);
    ASSERT_EQ(Post(body).sent, 1);
    ASSERT_EQ(pieces.size(), 11u);
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        EXPECT_EQ(pieces[i], 4096u) << i;
    }
    EXPECT_EQ(pieces.back(), 100u);
}

TEST_P(HttpLayerClientTest, CancelStopsTheUploadAtOnce) {
    StartCollector();
    MakeClient(collector().url());
    const PostOutcome posted = ConnectAndPostReport(collector().url());
    const ResponseRecord answer = Parse(posted.answer);
    ASSERT_GT(answer.reportId, 0);

    std::uint64_t reported = 0;
    int reportsAfterCancel = -1;
    // Cancels on the first report that brings the total to 64 KiB or more, then counts any further
    // report. With 4096-byte pieces, that is the 16th, at exactly 65,536.
    SetTransferProgressProbe([&](std::uint64_t bytes) {
        reported += bytes;
        if (reportsAfterCancel >= 0) {
            ++reportsAfterCancel;
        }
        if (reported >= 64 * 1024 && reportsAfterCancel < 0) {
            reportsAfterCancel = 0;
            return true;
        }
        return false;
    });
    // A 2 MiB archive is far more than the 64 KiB sent before Cancel.
    const auto archive = MakeArchive(2 << 20);
    ASSERT_EQ(client_->SetReportId(answer.reportId), 1);
    const PostOutcome payload = PostFile(archive);
    EXPECT_EQ(payload.sent, 1) << "a cancelled request counts as started";
    EXPECT_EQ(handler_->IsCancelled(), 1);
    EXPECT_EQ(reportsAfterCancel, 0) << "nothing is written after Cancel";
    EXPECT_EQ(reported, 64u * 1024u);
    client_->Close();
    // The cancelled payload never reaches the collector's store.
    EXPECT_FALSE(std::filesystem::exists(PayloadPath(answer.reportId)));
}

// A server that drips its answer, a byte every half second: the post fails once a period of
// the time-out has brought too few bytes, and Cancel is seen while the answer is read.
TEST_P(HttpLayerClientTest, DrippedAnswerFailsByTheSlowestAnswerBoundOrEndsByCancel) {
    struct Case {
        const char* name;
        bool cancel;
        const char* timeoutMs;
    };
    const Case cases[] = {
        {"cancelled", true, "30000"},
        {"too slow", false, "1500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetEnv("NVSE_NETWORK_TIMEOUT_MS", c.timeoutMs);
        RawHttpServer server;
        // The body is 33 bytes of XML plus 64 spaces. At a byte every half second, that is 2 bytes
        // a second, below the 64 bytes per second named in the expected error.
        server.SetAnswer({200, "OK", "<RPN><ReportID>7</ReportID></RPN>" + std::string(64, ' '),
                          std::chrono::milliseconds(500)});
        int waits = 0;
        // Counts each wait for the answer. Cancel is requested only in the cancelled case, and
        // only once the server holds the request.
        SetAnswerWaitProbe([&] {
            ++waits;
            return c.cancel && server.Requests().size() == 1;
        });
        MakeClient(server.Url());
        const PostOutcome posted = ConnectAndPostReport(server.Url());
        // Cleared before the checks because the probe refers to c and server, which end with this
        // iteration.
        SetAnswerWaitProbe({});
        EXPECT_GT(waits, 0) << "the client looks for Cancel while it waits";
        if (c.cancel) {
            EXPECT_EQ(posted.sent, 1) << "a cancelled request counts as started";
            EXPECT_FALSE(posted.threw);
            EXPECT_EQ(handler_->IsCancelled(), 1);
            EXPECT_EQ(NetworkErrors(), "");
        } else {
            EXPECT_TRUE(posted.threw);
            EXPECT_NE(NetworkErrors().find(
                          "Timeout was reached: the answer came slower than 64 bytes per second "
                          "for 1500 ms"),
                      std::string::npos)
                << NetworkErrors();
        }
        client_->Close();
    }
}

// The connection question depends on the versions: 3.0 on 4.0 tries the URL's server itself,
// 3.5 on 4.0 asks nothing; both answer connected (bringing a connection up needs nothing here).
TEST_P(HttpLayerClientTest, ConnectionCheckTriesTheServerOnlyForOldVersions) {
    // Non-blocking, so accept returns -1 once the queue is empty and pending stops.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port zero from the zeroed address lets the system pick a free port, which getsockname reads
    // back.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/j";
    // A connection made by the check is complete (queued on the listener) when it returns.
    const auto pending = [&] {
        int count = 0;
        for (int fd = accept(listener, nullptr, nullptr); fd >= 0;
             fd = accept(listener, nullptr, nullptr)) {
            close(fd);
            ++count;
        }
        return count;
    };

    MakeClient(url);
    client_->Open(url.c_str());
    EXPECT_EQ(client_->CheckConnection(url.c_str(), 3.0, 4, 0), 1);
    // pending drains the queue, so each count covers only the check just made.
    EXPECT_EQ(pending(), 1);
    EXPECT_EQ(client_->CheckConnection(url.c_str(), 3.5, 4, 0), 1);
    EXPECT_EQ(pending(), 0) << "no connection is tried";
    close(listener);
}

// These tests run only for the HTTP-layer client kind.
INSTANTIATE_TEST_SUITE_P(HttpLayer, HttpLayerClientTest, ::testing::Values(ClientKind::kWinInet),
                         KindName);

}  // namespace
}  // namespace nvse::test
