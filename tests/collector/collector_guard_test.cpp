// A collector that strangers can reach: bodies it does not take are refused before they are read,
// archives that would unpack to far more than they hold are refused from their directory, and
// one client address holding many slow connections does not keep others from being served.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "collector_fixture.h"
#include "raw_connection.h"

namespace nvse::test {
namespace {

// Long enough that a collector waiting for a body never sent would not answer within the wait
// of the tests below.
constexpr char kLongReadTimeout[] = "300";
constexpr int kAnswerWaitMs = 60000;

struct UnreadBody {
    const char* name;
    std::string head;  // the request line and headers; "@" stands for a stored report's ID
    int status;
};

void PrintTo(const UnreadBody& c, std::ostream* out) {
    *out << c.name;
}

const std::string kGigabyte = "Content-Length: 1000000000\r\n";
const std::string kReportType = "Content-Type: application/x-orvane-fatal error-report\r\n";

class CollectorUnreadBodyTest : public CollectorTest,
                                public ::testing::WithParamInterface<UnreadBody> {};

// Only the head is sent: the answer can only come when the collector decides without the body.
TEST_P(CollectorUnreadBodyTest, IsRefusedByItsHeadAlone) {
    const auto& c = GetParam();
    Start({"--read-timeout", kLongReadTimeout});
    const auto id = PostReport();
    ASSERT_GT(id, 0);
    std::string head = c.head;
    for (auto at = head.find('@'); at != std::string::npos; at = head.find('@')) {
        head.replace(at, 1, std::to_string(id));
    }
    RawConnection connection(collector().port());
    ASSERT_TRUE(connection.connected());
    ASSERT_TRUE(connection.Send(head + "Host: x\r\n\r\n"));
    const std::string answer = connection.ReadUntilClosed(kAnswerWaitMs);
    EXPECT_EQ(StatusOf(answer), c.status) << answer;
    EXPECT_EQ(PostReport(), id + 1) << "the collector carries on and kept nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CollectorUnreadBodyTest,
    ::testing::Values(
        UnreadBody{"PostElsewhere", "POST /elsewhere HTTP/1.1\r\n" + kReportType + kGigabyte, 404},
        UnreadBody{"PostElsewhereExpecting",
                   "POST /elsewhere HTTP/1.1\r\nExpect: 100-continue\r\n" + kGigabyte, 404},
        UnreadBody{"GetWithBody", "GET /reports/@ HTTP/1.1\r\n" + kGigabyte, 400},
        UnreadBody{"PutWithBody", "PUT /j/crashbin HTTP/1.1\r\n" + kGigabyte, 400},
        UnreadBody{"ChunkedGet", "GET /reports/@ HTTP/1.1\r\nTransfer-Encoding: chunked\r\n", 400},
        UnreadBody{"ReportOverTheLimit", "POST /j/crashbin HTTP/1.1\r\n" + kReportType + kGigabyte,
                   413},
        UnreadBody{
            "ReportOverTheLimitExpecting",
            "POST /j/crashbin HTTP/1.1\r\nExpect: 100-continue\r\n" + kReportType + kGigabyte, 413},
        UnreadBody{"PayloadOverTheLimit",
                   "POST /j/crashbin?reportid=@ HTTP/1.1\r\n" + kReportType + kGigabyte, 413},
        UnreadBody{"PayloadOfAnUnknownReport",
                   "POST /j/crashbin?reportid=999 HTTP/1.1\r\n" + kReportType + kGigabyte, 404}),
    [](const auto& info) { return std::string(info.param.name); });

// A body without a declared length is read only up to the limit (and a little beyond, thrown
// away, so that the client sees the answer).
TEST_F(CollectorTest, AChunkedReportOverTheLimitIsCappedAndRefused) {
    Start({"--max-report-bytes", "100000"});
    RawConnection connection(collector().port());
    ASSERT_TRUE(connection.connected());
    std::string request = "POST /j/crashbin HTTP/1.1\r\nHost: x\r\n" + kReportType +
                          "Transfer-Encoding: chunked\r\n\r\n";
    const std::string chunk(0x8000, '<');
    for (int i = 0; i < 8; ++i) {
        request += "8000\r\n" + chunk + "\r\n";
    }
    request += "0\r\n\r\n";
    connection.Send(request);
    const std::string answer = connection.ReadUntilClosed(kAnswerWaitMs);
    EXPECT_EQ(StatusOf(answer), 413) << answer;
    EXPECT_EQ(PostReport(), 1);
}

class CollectorArchiveBoundTest : public CollectorTest {
  protected:
    HttpResult PostArchive(const std::string& archive) {
        const auto id = PostReport();
        return Post(PayloadUrl(id), kFatalErrorType, archive);
    }
    bool NoPayloadKept() { return std::filesystem::is_empty(DataPath() / "payloads"); }
};

// 2,000 directory entries that all point at one 10 MiB stream: refused from the directory.
TEST_F(CollectorArchiveBoundTest, EntriesSharingTheirDataAreRefused) {
    Start({"--max-archive-entries", "5000", "--max-unpacked-bytes", "100000000000"});
    const auto archive = OverlappingArchive(folder_.Path(), 2000, 10 * 1024 * 1024);
    ASSERT_LT(archive.size(), 200000u);
    const auto result = PostArchive(archive);
    EXPECT_EQ(result.status, 400);
    EXPECT_NE(result.body.find("overlap"), std::string::npos) << result.body;
    EXPECT_TRUE(NoPayloadKept());
}

TEST_F(CollectorArchiveBoundTest, TheEntryCountIsBounded) {
    Start({"--max-archive-entries", "3"});
    std::vector<std::pair<std::string, std::string>> entries;
    for (const char* name : {"a", "b", "c", "d"}) {
        entries.emplace_back(name, name);
    }
    const auto refused = PostArchive(ZipArchive(folder_.Path(), entries));
    EXPECT_EQ(refused.status, 400);
    EXPECT_NE(refused.body.find("more than 3 entries"), std::string::npos) << refused.body;
    EXPECT_TRUE(NoPayloadKept());
    entries.pop_back();
    EXPECT_EQ(PostArchive(ZipArchive(folder_.Path(), entries)).status, 200);
}

TEST_F(CollectorArchiveBoundTest, DeclaredSizesOverTheLimitAreRefusedBeforeUnpacking) {
    Start({"--max-unpacked-bytes", "1000000"});
    const auto result = PostArchive(ZipArchive(
        folder_.Path(), {{"a", std::string(600000, 'a')}, {"b", std::string(600000, 'b')}}));
    EXPECT_EQ(result.status, 400);
    EXPECT_NE(result.body.find("more than the limit"), std::string::npos) << result.body;
    EXPECT_TRUE(NoPayloadKept());
}

// Twenty half-sent requests from 127.0.0.2 against a collector with four workers: the address
// keeps two, the others are closed at once, and a client on 127.0.0.1 is served.
TEST_F(CollectorTest, OneAddressCannotHoldEveryWorker) {
    Start({"--threads", "4", "--connections-per-address", "2", "--read-timeout", kLongReadTimeout});
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 20; ++i) {
        slow.push_back(std::make_unique<RawConnection>(collector().port(), "127.0.0.2"));
        ASSERT_TRUE(slow.back()->connected());
        slow.back()->Send("POST /j/crashbin HTTP/1.1\r\nHost: x\r\n");
    }
    // Those beyond the bound are closed as soon as a worker takes them; the two held stay open.
    int closed = 0;
    for (int round = 0; round < 600 && closed < 18; ++round) {
        closed = 0;
        for (auto& connection : slow) {
            closed += connection->ClosedWithin(0) ? 1 : 0;
        }
        usleep(100 * 1000);
    }
    EXPECT_EQ(closed, 18);
    const auto result = Post(collector().url(), kFatalErrorType, ReportXml(), 30000);
    EXPECT_EQ(result.curlCode, 0);
    EXPECT_EQ(result.status, 200);
}

// The worker that answered a client lets go of its count only after the answer has left: a
// client that posts again at once must not be refused for it.
TEST_F(CollectorTest, AClientAnsweredMayPostAgainAtOnce) {
    Start({"--connections-per-address", "1"});
    for (int i = 0; i < 30; ++i) {
        const auto result = Post(collector().url(), kFatalErrorType, ReportXml(), 30000);
        ASSERT_EQ(result.curlCode, 0) << "post " << i;
        ASSERT_EQ(result.status, 200) << "post " << i;
    }
}

}  // namespace
}  // namespace nvse::test
