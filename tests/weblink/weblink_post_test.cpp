// Posts over plain HTTP to a server on 127.0.0.1 that records the exact bytes it receives.
#include <WebLink/WebLink.h>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "loopback_port.h"
#include "raw_http_server.h"
#include "support/temp_folder.h"
#include "weblink_test_support.h"

namespace nvse::test {
namespace {

// A full report with a declaration and a doctype. The body the server records must equal it byte
// for byte.
const std::string kReport =
    "<?xml version=\"1.0\"?><!DOCTYPE RPN PUBLIC '-//ORVANE//DTD NVN Platform NVNSF 1.0//EN' "
    "'x'><RPN><NVNSFMsgsRq version=\"1\"><CustomerReportAddRq trnUID=\"A\"/></NVNSFMsgsRq></RPN>";
// The answer the server sends back; the response file is compared with it.
const std::string kAnswer =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><RPN><NVNSFMsgsRs version=\"1\">"
    "<CustomerReportAddRs><ReportID>4711</ReportID></CustomerReportAddRs></NVNSFMsgsRs></RPN>";

// The cast to unsigned char keeps std::tolower defined for bytes above 127.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The values of every header line called name (any case) in a request head.
std::vector<std::string> HeaderValues(const std::string& head, const std::string& name) {
    // start begins at the CRLF that ends the request line, and each pass takes the text up to the
    // next CRLF. For "POST / HTTP/1.1\r\nHost: a\r\n\r\n" the passes give "Host: a" at 17..24 and
    // then the empty line at 26. Since 26 + 2 reaches the size, the loop stops. A head without a
    // final CRLF ends with end == npos, so the last line runs to the end.
    std::vector<std::string> values;
    const std::string wanted = Lower(name) + ":";
    std::size_t start = head.find("\r\n");
    while (start != std::string::npos && start + 2 < head.size()) {
        const auto end = head.find("\r\n", start + 2);
        const auto line = head.substr(start + 2, end - start - 2);
        // A line shorter than wanted yields the whole line, which cannot equal wanted.
        if (Lower(line.substr(0, wanted.size())) == wanted) {
            auto value = line.substr(wanted.size());
            // Only leading spaces are removed. An all-space value becomes empty, because erase(0,
            // npos) clears it.
            value.erase(0, value.find_first_not_of(' '));
            values.push_back(value);
        }
        start = end;
    }
    return values;
}

// Returns the whole head when there is no CRLF.
std::string RequestLine(const std::string& head) {
    return head.substr(0, head.find("\r\n"));
}

// Each test gets a fresh server, folder, session and log. Reverse destruction closes the session
// before the folder and the server go away.
class WebLinkPostTest : public ::testing::Test {
  protected:
    RawHttpServer server_;
    TempFolder folder_;
    Session session_;
    EventLog log_;
};

// The answer file must sit directly in the given folder. lstat must see a regular file, not a
// link, with mode 0600. The request must carry the caller's headers, a Content-Length taken from
// the data, and no Expect.
TEST_F(WebLinkPostTest, PostsTheReportAndHandsBackTheAnswerInAPrivateFile) {
    server_.SetAnswer({200, "OK", kAnswer});
    ASSERT_EQ(session_.Post(log_, server_.Url(), kReport, folder_.Path(), ReportHeaders(kReport)),
              WL_OK);
    ASSERT_TRUE(log_.WaitForCompletion());

    const auto done = log_.completion();
    EXPECT_EQ(done.error, WL_OK) << ErrorString(done.error);
    EXPECT_EQ(done.context, &log_);
    EXPECT_EQ(done.httpStatus, 200);
    EXPECT_EQ(done.flags, 0u);
    ASSERT_EQ(std::filesystem::path(done.path).parent_path(),
              std::filesystem::path(folder_.Path()));
    EXPECT_EQ(ReadWholeFile(done.path), kAnswer);
    struct stat info {};
    ASSERT_EQ(lstat(done.path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    // 07777 also keeps the setuid, setgid and sticky bits, so any extra bit fails the check.
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& head = requests[0].head;
    EXPECT_EQ(RequestLine(head), "POST /j/crashbin HTTP/1.1");
    EXPECT_EQ(HeaderValues(head, "User-Agent"), std::vector<std::string>{"Norvik/2.0/1"});
    EXPECT_EQ(HeaderValues(head, "Content-Type"),
              std::vector<std::string>{"application/x-orvane-fatal error-report"});
    EXPECT_EQ(HeaderValues(head, "Content-Length"),
              std::vector<std::string>{std::to_string(kReport.size())});
    EXPECT_TRUE(HeaderValues(head, "Expect").empty());
    EXPECT_EQ(requests[0].body, kReport);
}

// The caller's block has two conflicting lengths, an Expect header, a line ending in a bare LF,
// and a line after a blank line. On the wire the real length appears once, Expect is gone, the
// custom type is kept, and X-Extra still arrives.
TEST_F(WebLinkPostTest, TheLengthOnTheWireIsTheDataLengthWhateverTheCallerWrote) {
    std::string payload(300000, '\0');
    for (std::size_t i = 0; i < payload.size(); ++i) {
        // 7 is odd, so i * 7 modulo 256 runs through every byte value, zero included, and the body
        // is checked as binary.
        payload[i] = static_cast<char>(i * 7);
    }
    const std::string headers =
        "Content-Length: 12\r\ncontent-length:99999999\nExpect: 100-continue\r\n"
        "Content-type: application/x-orvane-data-report\r\n\r\nX-Extra:  spaced value  \r\n";
    // The query string must reach the request line unchanged.
    ASSERT_EQ(session_.Post(log_, server_.Url("/j/crashbin?reportid=4711"), payload, folder_.Path(),
                            headers),
              WL_OK);
    ASSERT_TRUE(log_.WaitForCompletion());
    EXPECT_EQ(log_.completion().error, WL_OK) << ErrorString(log_.completion().error);

    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& head = requests[0].head;
    EXPECT_EQ(RequestLine(head), "POST /j/crashbin?reportid=4711 HTTP/1.1");
    EXPECT_EQ(HeaderValues(head, "Content-Length"),
              std::vector<std::string>{std::to_string(payload.size())});
    EXPECT_TRUE(HeaderValues(head, "Expect").empty());
    // HeaderValues strips only leading spaces, so "spaced value" means the trailing spaces were
    // dropped before sending.
    EXPECT_EQ(HeaderValues(head, "X-Extra"), std::vector<std::string>{"spaced value"});
    EXPECT_EQ(HeaderValues(head, "Content-Type"),
              std::vector<std::string>{"application/x-orvane-data-report"});
    EXPECT_EQ(requests[0].body, payload);
}

// With no body and no headers, Content-Length is 0 and the type falls back to
// application/octet-stream. An empty answer still yields a file, which reads back as empty.
TEST_F(WebLinkPostTest, EmptyBodyAndNoHeaders) {
    server_.SetAnswer({200, "OK", ""});
    const std::string empty;
    ASSERT_EQ(session_.Post(log_, server_.Url(), empty, folder_.Path(), ""), WL_OK);
    ASSERT_TRUE(log_.WaitForCompletion());
    const auto done = log_.completion();
    EXPECT_EQ(done.error, WL_OK) << ErrorString(done.error);
    EXPECT_EQ(ReadWholeFile(done.path), "");
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(HeaderValues(requests[0].head, "Content-Length"), std::vector<std::string>{"0"});
    EXPECT_EQ(HeaderValues(requests[0].head, "Content-Type"),
              std::vector<std::string>{"application/octet-stream"});
}

// 8 MiB gives several progress events. Each one must be bytes sent with the full size as its
// total. The amounts must rise strictly and end at the full size, and none may follow the
// completion.
TEST_F(WebLinkPostTest, ReportsTheBytesSentAsProgressBeforeTheCompletion) {
    const std::string payload(8 * 1024 * 1024, 'p');
    ASSERT_EQ(session_.Post(log_, server_.Url(), payload, folder_.Path(), ReportHeaders(payload)),
              WL_OK);
    ASSERT_TRUE(log_.WaitForCompletion());
    EXPECT_EQ(log_.completion().error, WL_OK);

    const auto progress = log_.progress();
    ASSERT_FALSE(progress.empty());
    std::uint64_t last = 0;
    for (const auto& event : progress) {
        EXPECT_EQ(event.kind, WL_PROGRESS_BYTES_SENT);
        EXPECT_EQ(event.total, payload.size());
        EXPECT_EQ(event.context, &log_);
        EXPECT_GT(event.amount, last) << "amounts only grow";
        last = event.amount;
    }
    EXPECT_EQ(last, payload.size());
    EXPECT_FALSE(log_.progressAfterCompletion());
    EXPECT_EQ(log_.completions(), 1);
}

// Both posts start before either is awaited. The differing paths show that each got its own answer
// file in the shared folder.
TEST_F(WebLinkPostTest, SeveralRequestsOfOneSessionRunSideBySide) {
    EventLog second;
    const std::string other = "second body";
    ASSERT_EQ(session_.Post(log_, server_.Url("/a"), kReport, folder_.Path(), ""), WL_OK);
    ASSERT_EQ(session_.Post(second, server_.Url("/b"), other, folder_.Path(), ""), WL_OK);
    ASSERT_TRUE(log_.WaitForCompletion());
    ASSERT_TRUE(second.WaitForCompletion());
    EXPECT_EQ(log_.completion().error, WL_OK);
    EXPECT_EQ(second.completion().error, WL_OK);
    EXPECT_NE(log_.completion().path, second.completion().path);
    EXPECT_EQ(server_.Requests().size(), 2u);
}

// status and reason make the server's status line; textPart must appear in the error string.
struct StatusCase {
    int status;
    const char* reason;
    const char* textPart;
};

// Names the case in test output.
void PrintTo(const StatusCase& c, std::ostream* out) {
    *out << c.status;
}

// The fixture with one StatusCase per instance.
class WebLinkStatusTest : public WebLinkPostTest,
                          public ::testing::WithParamInterface<StatusCase> {};

// Any status other than 200, 2xx and 3xx included, fails with WL_E_HTTP_STATUS_BASE plus the
// status, so 404 gives base + 404. No answer file remains.
TEST_P(WebLinkStatusTest, AnswerOtherThan200FailsWithTheStatusAndLeavesNoFile) {
    const auto& c = GetParam();
    server_.SetAnswer({c.status, c.reason, "<html>no</html>"});
    ASSERT_EQ(session_.Post(log_, server_.Url(), kReport, folder_.Path(), ReportHeaders(kReport)),
              WL_OK);
    ASSERT_TRUE(log_.WaitForCompletion());
    const auto done = log_.completion();
    EXPECT_EQ(done.error, WL_E_HTTP_STATUS_BASE + c.status);
    EXPECT_EQ(done.httpStatus, c.status);
    EXPECT_EQ(done.path, "");
    EXPECT_NE(ErrorString(done.error).find(c.textPart), std::string::npos)
        << ErrorString(done.error);
    EXPECT_TRUE(folder_.Entries().empty());
}

// The lambda names each instance by its status, for example .../404.
INSTANTIATE_TEST_SUITE_P(Statuses, WebLinkStatusTest,
                         ::testing::Values(StatusCase{404, "Not Found", "404 (Not Found)"},
                                           StatusCase{500, "Internal Server Error", "status 500"},
                                           StatusCase{201, "Created", "status 201"},
                                           StatusCase{302, "Found", "status 302"}),
                         [](const auto& info) { return std::to_string(info.param.status); });

// truncated says whether WL_COMPLETION_TRUNCATED is expected for an answer of size bytes.
struct AnswerSizeCase {
    std::size_t size;
    bool truncated;
};

// Names the case in test output.
void PrintTo(const AnswerSizeCase& c, std::ostream* out) {
    *out << c.size;
}

class WebLinkAnswerSizeTest : public WebLinkPostTest,
                              public ::testing::WithParamInterface<AnswerSizeCase> {};

// The answer cycles through a to z so the kept prefix can be compared with what was sent. The file
// holds min(size, WL_RESPONSE_LIMIT) bytes, so an answer of 3 × limit keeps exactly the limit and
// sets the flag.
TEST_P(WebLinkAnswerSizeTest, KeepsAtMostOneMebibyteOfTheAnswer) {
    const auto& c = GetParam();
    std::string answer(c.size, '\0');
    for (std::size_t i = 0; i < answer.size(); ++i) {
        answer[i] = static_cast<char>('a' + i % 26);
    }
    server_.SetAnswer({200, "OK", answer});
    ASSERT_EQ(session_.Post(log_, server_.Url(), kReport, folder_.Path(), ReportHeaders(kReport)),
              WL_OK);
    ASSERT_TRUE(log_.WaitForCompletion());
    const auto done = log_.completion();
    ASSERT_EQ(done.error, WL_OK) << ErrorString(done.error);
    EXPECT_EQ(done.flags, c.truncated ? WL_COMPLETION_TRUNCATED : 0u);
    const auto kept = ReadWholeFile(done.path);
    EXPECT_EQ(kept.size(), std::min<std::size_t>(c.size, WL_RESPONSE_LIMIT));
    // With EXPECT_TRUE a failure does not print two strings of up to a mebibyte.
    EXPECT_TRUE(kept == answer.substr(0, kept.size()));
}

// The sizes sit just below, at, just above and well above the limit. Only the two above it are
// truncated.
INSTANTIATE_TEST_SUITE_P(Sizes, WebLinkAnswerSizeTest,
                         ::testing::Values(AnswerSizeCase{WL_RESPONSE_LIMIT - 1, false},
                                           AnswerSizeCase{WL_RESPONSE_LIMIT, false},
                                           AnswerSizeCase{WL_RESPONSE_LIMIT + 1, true},
                                           AnswerSizeCase{3 * WL_RESPONSE_LIMIT, true}),
                         [](const auto& info) { return std::to_string(info.param.size); });

// The expected 7 and its text show that the transport's own code and message come back in the
// completion, and no file is made for a failed connect.
TEST_F(WebLinkPostTest, RefusedConnectionCompletesWithLibcurlsReason) {
    const std::string url =
        "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/j/crashbin";
    ASSERT_EQ(session_.Post(log_, url, kReport, folder_.Path(), ReportHeaders(kReport)), WL_OK);
    ASSERT_TRUE(log_.WaitForCompletion());
    const auto done = log_.completion();
    EXPECT_EQ(done.error, 7);
    EXPECT_EQ(ErrorString(done.error), "Couldn't connect to server");
    EXPECT_EQ(done.path, "");
    EXPECT_TRUE(folder_.Entries().empty());
}

// The server stays silent and the time-out is 1000 ms. It still recorded the whole request, so the
// time-out struck while the client waited for the answer, and the answer file was removed.
TEST_F(WebLinkPostTest, ServerThatNeverAnswersEndsByTheTimeOut) {
    server_.SetSilent(true);
    ASSERT_EQ(
        session_.Post(log_, server_.Url(), kReport, folder_.Path(), ReportHeaders(kReport), 1000),
        WL_OK);
    ASSERT_TRUE(log_.WaitForCompletion());
    const auto done = log_.completion();
    EXPECT_EQ(done.error, 28);
    EXPECT_EQ(ErrorString(done.error), "Timeout was reached");
    EXPECT_EQ(server_.Requests().size(), 1u) << "the whole request went out first";
    EXPECT_TRUE(folder_.Entries().empty());
}

// The time-out bounds stalls, not the whole transfer: an upload that takes several times the
// time-out but keeps moving completes.
TEST_F(WebLinkPostTest, SlowButSteadyUploadOutlastsTheTimeOut) {
    // 8 MiB at about 3 MB/s takes roughly 2.8 s, longer than the 2000 ms time-out.
    server_.SetReadPause(std::chrono::milliseconds(20));  // about 3 MB/s
    const std::string payload(8 * 1024 * 1024, 's');
    const std::int32_t timeoutMs = 2000;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(session_.Post(log_, server_.Url(), payload, folder_.Path(), ReportHeaders(payload),
                            timeoutMs),
              WL_OK);
    ASSERT_TRUE(log_.WaitForCompletion());
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(log_.completion().error, WL_OK) << ErrorString(log_.completion().error);
    ASSERT_EQ(server_.Requests().size(), 1u);
    EXPECT_EQ(server_.Requests()[0].body.size(), payload.size());
    // On a fast machine the upload can beat the time-out. The test is then skipped rather than
    // passed.
    if (elapsed < std::chrono::milliseconds(timeoutMs)) {
        GTEST_SKIP() << "the upload was faster than the time-out; nothing was shown";
    }
}

// The failure arrives in the completion, not from Post. With no request on the server, the
// response file is made before any byte is sent.
TEST_F(WebLinkPostTest, MissingResponseFolderFailsTheRequest) {
    const auto missing = (std::filesystem::path(folder_.Path()) / "missing").string();
    ASSERT_EQ(session_.Post(log_, server_.Url(), kReport, missing, ReportHeaders(kReport)), WL_OK);
    ASSERT_TRUE(log_.WaitForCompletion());
    EXPECT_EQ(log_.completion().error, WL_E_RESPONSE_FILE);
    EXPECT_TRUE(server_.Requests().empty()) << "nothing is posted without a place for the answer";
}

// The answer path joins the folder and the file name without a doubled slash.
TEST_F(WebLinkPostTest, ResponseFolderGivenWithATrailingSlash) {
    ASSERT_EQ(session_.Post(log_, server_.Url(), kReport, folder_.Path() + "/", ""), WL_OK);
    ASSERT_TRUE(log_.WaitForCompletion());
    const auto done = log_.completion();
    ASSERT_EQ(done.error, WL_OK);
    EXPECT_EQ(done.path.find("//"), std::string::npos);
    EXPECT_EQ(std::filesystem::path(done.path).parent_path(),
              std::filesystem::path(folder_.Path()));
}

// Once Post has started the request, a second WLInitiate, WLSetHTTPInfo and WLSetSSLInfo all
// return WL_E_BAD_STATE. The request still completes once, with one post on the wire.
TEST_F(WebLinkPostTest, ARequestStartsOnceAndIsFixedOnceStarted) {
    WLHandle request = 0;
    ASSERT_EQ(session_.Post(log_, server_.Url(), kReport, folder_.Path(), "", 30000, &request),
              WL_OK);
    EXPECT_EQ(WLInitiate(session_.handle(), request, 0, 0), WL_E_BAD_STATE);
    EXPECT_EQ(WLSetHTTPInfo(request, 0, 1, 0, "", 0, 30000), WL_E_BAD_STATE);
    EXPECT_EQ(WLSetSSLInfo(request, 2), WL_E_BAD_STATE);
    ASSERT_TRUE(log_.WaitForCompletion());
    EXPECT_EQ(log_.completions(), 1);
    EXPECT_EQ(server_.Requests().size(), 1u);
}

}  // namespace
}  // namespace nvse::test
