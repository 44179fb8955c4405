// Whole sends through the exported functions, with each network client, against the real
// collector: what the host gets back, what the user is told, what the exchange log holds, and
// that no temporary file is left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "NVSendError20/NVSendError20.h"
#include "exchange_fixture.h"
#include "https_test_server.h"
#include "raw_http_server.h"
#include "test_certificates.h"
#include "tinyproxy_process.h"

namespace nvse::test {
namespace {

// Drives UDSendDataReport end to end with both ClientKind values: Configure writes settings for a
// URL, Send posts data_ through the exported function, and the checks read the notifier's messages
// and questions, the exchange log records and the temporary files. SetUp clears data_'s init flags
// after ExchangeTest::SetUp, before any test sends it. AnsweredReportId parses the last logged
// answer again to learn the ID the collector gave. HttpLayerSendFlowTest reuses the fixture for
// cases run with the WinInet client alone. kThankYou is the text shown when the answer carries no
// details.
constexpr char kThankYou[] = "Thank you for submitting your report!";

class SendFlowExchangeTest : public ExchangeTest {
  protected:
    void SetUp() override {
        ExchangeTest::SetUp();
        // Each send works on this fixture's UploadData, so its flags are cleared once here; a test
        // that sends a second UploadData clears that one itself.
        data_.SetDataInitFlags(0);
    }

    // Settings for this client: the report ID shown, the given retry answers without display.
    void Configure(const std::string& url, int retries = 0, const std::string& more = "") {
        // For the WinInet client and one retry the text is
        // "InetSession=1\nShowErrorCodeRepID=3\nNonInteractiveRetry=1\n" followed by more as
        // given, so each entry in more needs its own trailing newline.
        WriteSettings(url, "InetSession=" + std::to_string(IsWinInet() ? 1 : 0) +
                               "\nShowErrorCodeRepID=3\nNonInteractiveRetry=" +
                               std::to_string(retries) + "\n" + more);
    }

    // Both further arguments are zero; the tests expect 1 for a completed send and 0 for a failed
    // or cancelled one.
    int Send() { return UDSendDataReport(&data_, 0, 0); }

    // The response text the user was shown: the last message of the send.
    std::string Shown() const {
        // An empty result means nothing was shown, which the Cancel test checks.
        return notifier_.messages.empty() ? std::string() : notifier_.messages.back();
    }

    static std::string ReportIdLine(std::int32_t id) {
        // ReportIdLine(5) is "\n\nYour report ID is 5\n", the text that follows kThankYou or the
        // answer's details.
        return "\n\nYour report ID is " + std::to_string(id) + "\n";
    }

    // The report ID the collector gave, from the answer in the log (0 when there is none).
    std::int32_t AnsweredReportId() const {
        // Only the last logged answer is parsed, with a null handler; a parse status other than 0
        // gives 0 as well.
        const auto answers = Records("Responce XML:");
        if (answers.empty()) {
            return 0;
        }
        ResponseRecord record;
        ResponseParser parser(platform::Utf8ToUtf16(answers.back()), &record);
        return parser.Parse(nullptr) == 0 ? record.reportId : 0;
    }

    void ExpectNothingLeftBehind() {
        // Printing the list on failure names every file that was left behind.
        EXPECT_TRUE(TempFiles().empty()) << ::testing::PrintToString(TempFiles());
    }

    // The value the Internet Client type record must hold for the running client.
    std::string ClientLabel() const { return IsWinInet() ? "WinInet" : "Orvane WL"; }

    UploadData data_;
};

TEST_P(SendFlowExchangeTest, ReportAndPayloadArePostedAndTheReportIdIsShown) {
    StartCollector();
    Configure(collector().url());
    EXPECT_EQ(Send(), 1) << NetworkErrors();

    const std::int32_t id = AnsweredReportId();
    ASSERT_GT(id, 0);
    EXPECT_EQ(Shown(), kThankYou + ReportIdLine(id));
    // The payload file exists only when the payload reached the collector; the no-payload test
    // checks that it is absent.
    EXPECT_TRUE(std::filesystem::exists(PayloadPath(id))) << "the payload was wanted";
    EXPECT_EQ(Records("Posting to URL:"), std::vector<std::string>{collector().url()});
    EXPECT_EQ(Records("Internet Client type"), std::vector<std::string>{ClientLabel()});
    EXPECT_EQ(Records("Request HTTP Header:").size(), 1u);
    EXPECT_EQ(Records("Payload HTTP header:").size(), 1u);
    EXPECT_EQ(NetworkErrors(), "");
    // For WinInet each post logs its own status: OK for the report, then OK for the payload.
    if (IsWinInet()) {
        EXPECT_EQ(Records("Request Status:"), (std::vector<std::string>{"OK", "OK"}));
    }
    ExpectNothingLeftBehind();
}

TEST_P(SendFlowExchangeTest, AnswerWithDetailsAndNoPayloadWanted) {
    StartCollector({"--no-payload", "--details", "This problem is fixed in 7.1."});
    Configure(collector().url());
    EXPECT_EQ(Send(), 1) << NetworkErrors();

    const std::int32_t id = AnsweredReportId();
    ASSERT_GT(id, 0);
    EXPECT_EQ(Shown(), "This problem is fixed in 7.1." + ReportIdLine(id));
    EXPECT_FALSE(std::filesystem::exists(PayloadPath(id)));
    EXPECT_TRUE(Records("Payload HTTP header:").empty());
    ExpectNothingLeftBehind();
}

// The URL and port are saved before the collector is torn down; the first retry question restarts
// it on that port, so the retry succeeds after exactly one connection error.
TEST_P(SendFlowExchangeTest, ServerDownThenUpIsReachedByTheRetry) {
    StartCollector();
    const std::string url = collector().url();
    const std::string port = std::to_string(collector().port());
    collector_.reset();  // the server goes down; the same port comes back on the retry
    notifier_.onQuestion = [&](const std::string&) { StartCollector({"--port", port}); };
    Configure(url, 1);

    EXPECT_EQ(Send(), 1) << NetworkErrors();
    EXPECT_EQ(notifier_.questions,
              std::vector<std::string>{"Failed to send the report. Would you like to retry?"});
    EXPECT_EQ(Records("Network connection Error:").size(), 1u);
    EXPECT_NE(NetworkErrors().find("Couldn't connect to server"), std::string::npos);
    EXPECT_GT(AnsweredReportId(), 0);
    ExpectNothingLeftBehind();
}

TEST_P(SendFlowExchangeTest, ServerThatStaysDownEndsWhenTheUserSaysNo) {
    StartCollector();
    const std::string url = collector().url();
    collector_.reset();
    // With NonInteractiveRetry=1 and the server gone for good, two attempts each log a connection
    // error before the send returns 0.
    Configure(url, 1);

    EXPECT_EQ(Send(), 0);
    EXPECT_EQ(notifier_.questions.size(), 2u) << "Yes once, then No";
    EXPECT_EQ(Records("Network connection Error:").size(), 2u);
    EXPECT_EQ(Records("Internet Client type").size(), 2u) << "a new client for the retry";
    ExpectNothingLeftBehind();
}

// A 500 answer fails the send and asks the retry question once; WinInet logs the status reason,
// while for the other client the code must appear in its network error.
TEST_P(SendFlowExchangeTest, ServerErrorFailsTheSend) {
    StartCollector({"--status", "500"});
    Configure(collector().url());
    EXPECT_EQ(Send(), 0);
    EXPECT_EQ(notifier_.questions.size(), 1u);
    if (IsWinInet()) {
        EXPECT_EQ(Records("Request Status:"), std::vector<std::string>{"Internal Server Error"});
    } else {
        EXPECT_NE(NetworkErrors().find("500"), std::string::npos) << NetworkErrors();
    }
    // A failed status leaves no answer XML in the log.
    EXPECT_TRUE(Records("Responce XML:").empty());
    ExpectNothingLeftBehind();
}

TEST_P(SendFlowExchangeTest, ServerThatNeverAnswersEndsByTheTimeOut) {
    // 1500 ms lies within the range NetworkTimeoutMs accepts, so the hanging collector is given up
    // after that long instead of after the 30000 ms default.
    SetEnv("NVSE_NETWORK_TIMEOUT_MS", "1500");
    StartCollector({"--hang"});
    Configure(collector().url());
    EXPECT_EQ(Send(), 0);
    EXPECT_NE(NetworkErrors().find("Timeout was reached"), std::string::npos) << NetworkErrors();
    EXPECT_EQ(notifier_.questions.size(), 1u);
    ExpectNothingLeftBehind();
}

// An answer that fails to parse still counts as posted: three parse errors are logged, the shown
// ID is 0, no payload follows and no retry question is asked.
TEST_P(SendFlowExchangeTest, MalformedAnswerStillCountsAsPostedButNoPayloadGoes) {
    StartCollector({"--malformed-answer"});
    Configure(collector().url());
    EXPECT_EQ(Send(), 1);
    EXPECT_EQ(Records("Error Parsing XML:").size(), 3u);
    EXPECT_EQ(Shown(), kThankYou + ReportIdLine(0));
    EXPECT_TRUE(Records("Payload HTTP header:").empty());
    EXPECT_TRUE(notifier_.questions.empty());
    ExpectNothingLeftBehind();
}

// The answer's bytes reach the XML parser as they came, so the encoding it declares counts.
TEST_P(SendFlowExchangeTest, AnswerInAnotherDeclaredEncodingIsShownRight) {
    RawHttpServer server;
    server.SetAnswer({200, "OK",
                      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><RPN><ReportID>5</ReportID>"
                      "<SendPayload>false</SendPayload><Details>Caf\xE9 cr\xE8me</Details></RPN>"});
    Configure(server.Url());
    EXPECT_EQ(Send(), 1) << NetworkErrors();
    // The ISO-8859-1 bytes of the answer must reach the user as the UTF-8 text given here.
    EXPECT_EQ(Shown(), "Caf\xC3\xA9 cr\xC3\xA8me" + ReportIdLine(5));
    EXPECT_TRUE(Records("Error Parsing XML:").empty());
    ExpectNothingLeftBehind();
}

TEST_P(SendFlowExchangeTest, HttpsWithATrustedAndAnUntrustedCertificate) {
    // Both sends use one collector; only NVSE_CA_BUNDLE changes between them, and the second send
    // uses a fresh UploadData with its flags cleared like data_.
    const TestCertificates certificates(std::filesystem::path(scratch_.Path()));
    StartCollector({"--tls-cert", certificates.trusted().certificate, "--tls-key",
                    certificates.trusted().key});
    Configure(collector().url());

    SetEnv("NVSE_CA_BUNDLE", certificates.authority());
    EXPECT_EQ(Send(), 1) << NetworkErrors();
    EXPECT_TRUE(std::filesystem::exists(PayloadPath(AnsweredReportId())));

    SetEnv("NVSE_CA_BUNDLE", std::nullopt);
    UploadData second;
    second.SetDataInitFlags(0);
    EXPECT_EQ(UDSendDataReport(&second, 0, 0), 0);
    EXPECT_NE(NetworkErrors().find("certificate"), std::string::npos) << NetworkErrors();
    ExpectNothingLeftBehind();
}

TEST_P(SendFlowExchangeTest, CancelAfterTheReportEndsWithoutQuestionOrResponse) {
    StartCollector();
    Configure(collector().url());
    // The probe returns true on its first call, so the transfer is cancelled during the report
    // post.
    SetTransferProgressProbe([](std::uint64_t) { return true; });
    EXPECT_EQ(Send(), 0);
    EXPECT_TRUE(notifier_.questions.empty()) << "no retry question after Cancel";
    EXPECT_EQ(Shown(), "") << "no response is shown";
    EXPECT_TRUE(Records("Payload HTTP header:").empty());
    ExpectNothingLeftBehind();
}

// A user name and password in Send2Url: both clients send them as basic authentication over
// HTTPS, neither sends anything over plain HTTP, and the log never holds them.
TEST_P(SendFlowExchangeTest, CredentialsInTheUrlGoOnlyOverHttpsAndNeverIntoTheLog) {
    const TestCertificates certificates(std::filesystem::path(scratch_.Path()));
    SetEnv("NVSE_CA_BUNDLE", certificates.authority());
    struct Case {
        const char* name;
        bool secure;
        const char* userInfo;
        std::vector<std::string> secrets;  // none of them may reach the log
        const char* authorization;         // what the server must see; empty: nothing posted
    };
    const std::vector<Case> cases = {
        {"plain HTTP", false, "nvuser:s3cret-pass", {"s3cret-pass", "nvuser:s3cret"}, ""},
        {"HTTPS",
         true,
         "nvuser:s3cret-pass",
         {"s3cret-pass", "nvuser:s3cret"},
         "Basic bnZ1c2VyOnMzY3JldC1wYXNz"},
        {"HTTPS, escaped password",
         true,
         "ann:p%40ss%20word",
         {"p%40ss%20word", "p@ss word"},
         "Basic YW5uOnBAc3Mgd29yZA=="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Notifier messages accumulate across cases, so this index points at the first message of
        // the current case.
        const std::size_t messagesBefore = notifier_.messages.size();
        // Both servers are made on every pass and only one is used; in the plain case the plain
        // server must record no request.
        RawHttpServer plain;
        HttpsTestServer secure(certificates.trusted().certificate, certificates.trusted().key,
                               "<RPN><ReportID>5</ReportID><SendPayload>false</SendPayload></RPN>");
        const std::string url = c.secure ? secure.Url() : plain.Url();
        const std::size_t schemeEnd = url.find("://") + 3;
        Configure(url.substr(0, schemeEnd) + c.userInfo + "@" + url.substr(schemeEnd));

        const int sent = Send();
        const std::string log = ExchangeLog();
        for (const std::string& secret : c.secrets) {
            EXPECT_EQ(log.find(secret), std::string::npos) << secret << "\n" << log;
        }
        // The log must show the URL with its user info replaced by eight asterisks.
        const std::string masked = url.substr(0, schemeEnd) + "********@";
        EXPECT_NE(log.find(masked), std::string::npos) << log;
        // Plain HTTP with user info is refused before any request: the case's first message must
        // mention HTTPS only and must not hold the password.
        if (!c.secure) {
            EXPECT_EQ(sent, 0);
            EXPECT_TRUE(plain.Requests().empty()) << "nothing goes over plain HTTP";
            ASSERT_GT(notifier_.messages.size(), messagesBefore);
            EXPECT_NE(notifier_.messages[messagesBefore].find("HTTPS only"), std::string::npos)
                << notifier_.messages[messagesBefore];
            EXPECT_EQ(notifier_.messages[messagesBefore].find("s3cret"), std::string::npos);
            continue;
        }
        EXPECT_EQ(sent, 1) << NetworkErrors();
        // Exactly one Authorization header must reach the HTTPS server, matching the expected
        // value byte for byte.
        const std::vector<std::string> authorizations = secure.Authorizations();
        ASSERT_EQ(authorizations.size(), 1u);
        EXPECT_EQ(authorizations[0], c.authorization);
    }
    ExpectNothingLeftBehind();
}

INSTANTIATE_TEST_SUITE_P(BothClients, SendFlowExchangeTest,
                         ::testing::Values(ClientKind::kWebLink, ClientKind::kWinInet), KindName);

// --- the client on the HTTP layer only --------------------------------------------------------

class HttpLayerSendFlowTest : public SendFlowExchangeTest {};

TEST_P(HttpLayerSendFlowTest, CancelDuringThePayloadUploadStopsIt) {
    StartCollector();
    Configure(collector().url());
    const auto attachment = std::filesystem::path(scratch_.Path()) / "attachment.bin";
    // A 2 << 20 = 2097152 byte attachment keeps the payload going well past the point where the
    // probe, summing the bytes from every call, passes 256 * 1024 = 262144 and cancels.
    WriteWholeFile(attachment, RandomBytes(2 << 20));
    // UDAddFile returns 1 when the file was added to the upload.
    ASSERT_EQ(UDAddFile(&data_, attachment.c_str(), "host file"), 1);
    std::uint64_t reported = 0;
    SetTransferProgressProbe([&](std::uint64_t bytes) {
        reported += bytes;
        return reported > 256 * 1024;  // well into the payload
    });
    EXPECT_EQ(Send(), 0);
    EXPECT_TRUE(notifier_.questions.empty());
    // The report went through before the cancel, so an ID exists but no payload file was kept for
    // it.
    const std::int32_t id = AnsweredReportId();
    EXPECT_GT(id, 0) << "the report went through";
    EXPECT_EQ(Records("Payload HTTP header:").size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(PayloadPath(id)));
    ExpectNothingLeftBehind();
}

// Through UDSendDataReport, the proxy user and password come from the settings: the notifier
// records one request naming this proxy, the payload still arrives, and the password stays out of
// the log.
TEST_P(HttpLayerSendFlowTest, ProxyAskingForCredentialsGetsThemFromTheSettings) {
    if (!TinyproxyProcess::Installed()) {
        GTEST_SKIP() << "tinyproxy is not installed";
    }
    TinyproxyProcess proxy(std::filesystem::path(scratch_.Path()), "nvuser", "pr0xy-S3cret");
    ASSERT_TRUE(proxy.running());
    StartCollector();
    SetEnv("http_proxy", proxy.Url());
    Configure(collector().url(), 0, "ProxyUser=nvuser\nProxyPassword=pr0xy-S3cret\n");
    EXPECT_EQ(Send(), 1) << NetworkErrors();
    EXPECT_EQ(notifier_.proxiesAsked, std::vector<std::string>{proxy.Url()});
    EXPECT_TRUE(std::filesystem::exists(PayloadPath(AnsweredReportId())));
    EXPECT_EQ(ExchangeLog().find("pr0xy-S3cret"), std::string::npos);
    ExpectNothingLeftBehind();
}

// Only the WinInet client runs these cases.
INSTANTIATE_TEST_SUITE_P(HttpLayer, HttpLayerSendFlowTest, ::testing::Values(ClientKind::kWinInet),
                         KindName);

}  // namespace
}  // namespace nvse::test
