// Starting, stopping and inspecting the collector program.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "collector_fixture.h"

namespace nvse::test {
namespace {

TEST_F(CollectorTest, PrintsWhereItListensAndStopsOnSigterm) {
    Start();
    EXPECT_TRUE(std::regex_match(collector().firstLine(),
                                 std::regex(R"(listening on http://127\.0\.0\.1:\d+/j/crashbin)")))
        << collector().firstLine();
    EXPECT_GT(collector().port(), 0);
    EXPECT_EQ(collector().Stop(), 0);
}

// Ids live in the data folder: after a restart on the same folder numbering goes on at 3, and
// report 1 is still served.
TEST_F(CollectorTest, ReportIdsGoOnAfterARestart) {
    Start();
    ASSERT_EQ(PostReport(), 1);
    ASSERT_EQ(PostReport(), 2);
    ASSERT_EQ(collector().Stop(), 0);
    Start();
    EXPECT_EQ(PostReport(), 3);
    EXPECT_EQ(Get(collector().Origin() + "/reports/1").status, 200);
}

TEST_F(CollectorTest, ABusyPortIsReported) {
    Start();
    // A second collector with its own data folder but the first one's port must fail with status 1
    // and print nothing on stdout, so no "listening on" line.
    const auto run = RunCollector({"--port", std::to_string(collector().port()), "--data",
                                   (std::filesystem::path(folder_.Path()) / "other").string()});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.output, "");
}

TEST_F(CollectorTest, DumpPrintsAStoredReport) {
    Start();
    ASSERT_EQ(PostReport(), 1);
    // The server is stopped first, so --dump reads the data folder with no collector running; it
    // prints the report with the password masked, and an unknown id gives status 1.
    ASSERT_EQ(collector().Stop(), 0);
    const auto found = RunCollector({"--data", DataPath().string(), "--dump", "1"});
    EXPECT_EQ(found.exitStatus, 0);
    EXPECT_NE(found.output.find("\"id\": 1,"), std::string::npos) << found.output;
    EXPECT_NE(found.output.find("<UserPass>********</UserPass>"), std::string::npos);
    const auto missing = RunCollector({"--data", DataPath().string(), "--dump", "7"});
    EXPECT_EQ(missing.exitStatus, 1);
}

TEST(CollectorCommandLineTest, BadArgumentsEndWithAUsageError) {
    // Each of these lists, with missing values, out-of-range or malformed numbers, unknown options
    // or options in combinations the collector refuses, must end with status 2; --help exits 0 and
    // names --port on stdout.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--port"},
          {"--port", "70000"},
          {"--port", "8x"},
          {"--frobnicate"},
          {"--path", "no-slash"},
          {"--tls-cert", "only-the-cert.pem"},
          {"--tls-cert", "c.pem", "--tls-key", "k.pem", "--connections-per-address", "4"},
          {"--reanalyze"},
          {"--reanalyze", "--all", "--report", "1"},
          {"--group", "2"},
          {"--max-report-bytes", "0"},
          {"--status", "42"}}) {
        EXPECT_EQ(RunCollector(arguments).exitStatus, 2) << arguments[0];
    }
    const auto help = RunCollector({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_NE(help.output.find("--port"), std::string::npos);
}

// A client that sends the head of a post and then nothing more.
TEST_F(CollectorTest, ASilentClientIsDroppedAfterTheReadTimeout) {
    // With a one-second read timeout, the body announced as 5000 bytes never arrives past its
    // first 5, "<RPN>".
    Start({"--read-timeout", "1"});
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(collector().port()));
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string head =
        "POST /j/crashbin HTTP/1.1\r\nHost: x\r\nContent-Type: "
        "application/x-orvane-data-report\r\nContent-Length: 5000\r\n\r\n<RPN>";
    // MSG_NOSIGNAL keeps a connection the collector has already closed from raising SIGPIPE in the
    // test.
    ASSERT_EQ(send(fd, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
    // The collector answers (refusing the incomplete body) or just closes; either way the
    // connection ends without the client sending more.
    std::string answer;
    char buffer[4096];
    pollfd entry{fd, POLLIN, 0};
    // Reads until the collector closes (recv returns 0) or 60 seconds pass without data.
    while (poll(&entry, 1, 60000) > 0) {
        const auto n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            break;
        }
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    EXPECT_TRUE(answer.empty() || answer.rfind("HTTP/1.1 400", 0) == 0) << answer;
    // The next post gets id 1, so the cut-off post used no id.
    EXPECT_EQ(PostReport(), 1) << "the collector still serves and kept nothing";
}

}  // namespace
}  // namespace nvse::test
