// The collector's test switches: from its command line, per request and through the control
// endpoint.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "collector_fixture.h"

namespace nvse::test {
namespace {

// One switch given three ways, as collector arguments and as a query string, with the answer each
// way must produce; the same row drives all three parameterized tests below.
struct SwitchCase {
    const char* name;
    std::vector<std::string> arguments;  // command line
    std::string query;                   // the same switch per request
    // HTTP status the answer must carry; the 500 and 503 rows also expect the report not to be
    // kept.
    long status;
    bool stored;          // the report was kept
    std::string payload;  // expected SendPayload text ("" when the answer has none)
    std::string details;  // expected Details text
    bool wellFormed;      // the answer ends its RPN element
};

// Names the case in test output.
void PrintTo(const SwitchCase& c, std::ostream* out) {
    *out << c.name;
}

// The Details row shows both encodings: the query percent-encodes & and <
// (Thanks+%26+%3Cwelcome%3E), and the answer must hold them as XML entities. The payload is empty
// where ElementText finds no complete SendPayload element, as for the error statuses and the
// malformed answer.
std::vector<SwitchCase> SwitchCases() {
    return {
        {"NoPayload", {"--no-payload"}, "?sendpayload=false", 200, true, "false", "", true},
        {"Details",
         {"--details", "Thanks & <welcome>"},
         "?details=Thanks+%26+%3Cwelcome%3E",
         200,
         true,
         "true",
         "Thanks &amp; &lt;welcome&gt;",
         true},
        {"Status500", {"--status", "500"}, "?status=500", 500, false, "", "", true},
        {"Status503", {"--status", "503"}, "?status=503", 503, false, "", "", true},
        {"Slow", {"--delay-ms", "300"}, "?delay_ms=300", 200, true, "true", "", true},
        {"Malformed", {"--malformed-answer"}, "?malformed=1", 200, true, "", "", false},
    };
}

// The ASSERT on curlCode stops the checks when no complete answer came, because status and body
// would then say nothing. wellFormed is judged only by whether "</RPN>" appears anywhere in the
// body.
void ExpectAnswer(const SwitchCase& c, const HttpResult& result) {
    ASSERT_EQ(result.curlCode, 0);
    EXPECT_EQ(result.status, c.status) << result.body;
    EXPECT_EQ(ElementText(result.body, "SendPayload"), c.payload);
    EXPECT_EQ(ElementText(result.body, "Details"), c.details);
    EXPECT_EQ(result.body.find("</RPN>") != std::string::npos, c.wellFormed) << result.body;
}

class CollectorSwitchTest : public CollectorTest, public ::testing::WithParamInterface<SwitchCase> {
  protected:
    // The next report's ID tells whether the switched post was kept.
    void ExpectStored(bool stored) { EXPECT_EQ(PostReport(), stored ? 2 : 1); }
};

// The switch comes only from the collector's arguments, so the plain report URL must already get
// the switched answer.
TEST_P(CollectorSwitchTest, FromTheCommandLine) {
    const auto& c = GetParam();
    Start(c.arguments);
    ExpectAnswer(c, Post(collector().url(), kFatalErrorType, ReportXml()));
}

TEST_P(CollectorSwitchTest, PerRequestWithTestControl) {
    const auto& c = GetParam();
    Start({"--test-control"});
    // The query goes on the report URL itself; it takes effect only because the collector runs
    // with --test-control (see SwitchesInTheQueryNeedTestControl).
    ExpectAnswer(c, Post(collector().url() + c.query, kFatalErrorType, ReportXml()));
    // A plain report follows the switched one. For Status500, stored is false, so that report must
    // get ID 1.
    ExpectStored(c.stored);
}

TEST_P(CollectorSwitchTest, ThroughTheControlEndpoint) {
    const auto& c = GetParam();
    Start({"--test-control"});
    // The control endpoint sets the switch for later requests, so the next plain post must show
    // it.
    const auto set = Post(collector().Origin() + "/control/switches" + c.query, "text/plain", "");
    ASSERT_EQ(set.status, 200) << set.body;
    ExpectAnswer(c, Post(collector().url(), kFatalErrorType, ReportXml()));
    // The reset must clear the switch: the next plain post gets the default answer with
    // SendPayload true, and its ReportID shows whether the switched post was kept.
    ASSERT_EQ(Post(collector().Origin() + "/control/reset", "text/plain", "").status, 200);
    const auto plain = Post(collector().url(), kFatalErrorType, ReportXml());
    EXPECT_EQ(plain.status, 200);
    EXPECT_EQ(ElementText(plain.body, "SendPayload"), "true");
    EXPECT_EQ(ElementText(plain.body, "ReportID"), c.stored ? "2" : "1");
}

INSTANTIATE_TEST_SUITE_P(Cases, CollectorSwitchTest, ::testing::ValuesIn(SwitchCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Without --test-control, query switches are ignored (200, SendPayload true), and the control
// endpoint answers 404.
TEST_F(CollectorTest, SwitchesInTheQueryNeedTestControl) {
    Start();
    const auto result =
        Post(collector().url() + "?sendpayload=false&status=500", kFatalErrorType, ReportXml());
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(ElementText(result.body, "SendPayload"), "true");
    EXPECT_EQ(Post(collector().Origin() + "/control/switches?status=500", "text/plain", "").status,
              404);
}

TEST_F(CollectorTest, BadSwitchValuesAreRefused) {
    Start({"--test-control"});
    // Out-of-range or unparseable values are refused with 400, both in the query and on the
    // control endpoint. PostReport returning 1 afterwards shows that no refused post was stored.
    for (const std::string query : {"?status=99", "?status=abc", "?delay_ms=-5", "?hang=maybe"}) {
        EXPECT_EQ(Post(collector().url() + query, kFatalErrorType, ReportXml()).status, 400)
            << query;
        EXPECT_EQ(Post(collector().Origin() + "/control/switches" + query, "text/plain", "").status,
                  400)
            << query;
    }
    EXPECT_EQ(PostReport(), 1);
}

TEST_F(CollectorTest, HangHoldsTheAnswerUntilTheClientGivesUpAndStillStopsCleanly) {
    Start({"--test-control"});
    // The 1500 ms client time-out ends the held request. Code 28 is libcurl's time-out code, and
    // status 0 means no status line arrived.
    const auto held = Post(collector().url() + "?hang=1", kFatalErrorType, ReportXml(), 1500);
    EXPECT_EQ(held.curlCode, 28) << "the client's own time-out ends the wait";
    EXPECT_EQ(held.status, 0);
    EXPECT_EQ(PostReport(), 1) << "other clients are still served; the held post was not kept";

    // A connection still held when the collector is told to stop does not keep it running.
    std::thread client([&] { Post(collector().url() + "?hang=1", kFatalErrorType, ReportXml()); });
    // The sleep lets the client connect and be held before Stop. Stop must return 0 while that
    // connection is still open, and join then waits for the client's post to end.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(collector().Stop(), 0);
    client.join();
}

}  // namespace
}  // namespace nvse::test
