// Reports posted to the collector: accepted, numbered and kept without their secret, or refused.
#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "collector_fixture.h"

namespace nvse::test {
namespace {

// Each content type carries the lower-case type name, blank included, while the report keeps the
// capitalised form; trnUID echoes the transaction id sent, ids rise strictly, and the timestamp is
// UTC to the second with a trailing Z.
TEST_F(CollectorTest, AcceptsReportsOfEveryTypeWithIncreasingIds) {
    Start();
    const std::vector<std::pair<std::string, std::string>> types{{"unknown", "Unknown"},
                                                                 {"message", "Message"},
                                                                 {"error", "Error"},
                                                                 {"fatal error", "Fatal Error"},
                                                                 {"data", "Data"}};
    std::int64_t last = 0;
    for (const auto& [typeName, reportType] : types) {
        const auto result = Post(collector().url(), "application/x-orvane-" + typeName + "-report",
                                 ReportXml(reportType, "TRN-" + typeName));
        ASSERT_EQ(result.curlCode, 0);
        ASSERT_EQ(result.status, 200) << typeName << ": " << result.body;
        const auto id = std::stoll(ElementText(result.body, "ReportID"));
        EXPECT_GT(id, last);
        last = id;
        EXPECT_NE(result.body.find("<CustomerReportAddRs trnUID=\"TRN-" + typeName + "\">"),
                  std::string::npos);
        EXPECT_EQ(ElementText(result.body, "statusCode"), "0");
        EXPECT_EQ(ElementText(result.body, "ReportStatus"), "0");
        EXPECT_EQ(ElementText(result.body, "SendPayload"), "true");
        EXPECT_TRUE(std::regex_match(ElementText(result.body, "ReceivedTimestamp"),
                                     std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
        EXPECT_EQ(ElementText(result.body, "Details"), "");

        const auto shown = Get(collector().Origin() + "/reports/" + std::to_string(id));
        ASSERT_EQ(shown.status, 200);
        EXPECT_NE(shown.body.find("\"report_type\": \"" + reportType + "\""), std::string::npos);
        // A report without a posted archive shows its payload size as null.
        EXPECT_NE(shown.body.find("\"payload_size\": null"), std::string::npos);
    }
}

// The stored XML keeps the document type and the other fields and shows the password as eight
// asterisks.
TEST_F(CollectorTest, TheKeptReportHasItsPasswordMasked) {
    Start();
    const auto id = PostReport();
    ASSERT_GT(id, 0);
    const auto xml = Get(collector().Origin() + "/reports/" + std::to_string(id) + "/xml");
    ASSERT_EQ(xml.status, 200);
    EXPECT_NE(xml.body.find("<UserPass>********</UserPass>"), std::string::npos) << xml.body;
    EXPECT_NE(xml.body.find("<!DOCTYPE RPN"), std::string::npos);
    EXPECT_NE(xml.body.find("<ProductName>Norvik</ProductName>"), std::string::npos);

    // The login is the same text as the password in these reports: count the password's
    // occurrences in everything the collector wrote, the login element's one aside.
    EXPECT_EQ(collector().Stop(), 0);
    // The scan runs after Stop, so the collector has finished writing; it looks for the password
    // right after the <UserPass> tag, which leaves the login element, holding the same text, out.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(DataPath())) {
        if (!entry.is_regular_file()) {
            continue;
        }
        const auto bytes = ReadWholeFile(entry.path());
        EXPECT_EQ(bytes.find("<UserPass>" + std::string(kPassword)), std::string::npos)
            << entry.path();
    }
}

struct RefusedReport {
    const char* name;
    std::string contentType;
    std::string body;
    long status;
};

// Names the case in test output.
void PrintTo(const RefusedReport& c, std::ostream* out) {
    *out << c.name;
}

// Replaces only the first occurrence and gives the text back unchanged when from is absent.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Content types other than the known per-type forms give 415, bodies that are not a well-formed
// report 400, and a body over the size limit 413. In EntityExpansion b unfolds to ten copies of a
// ten-letter a, only 100 characters, so that refusal is not about size; OverTheSizeLimit adds
// 1048576 characters.
std::vector<RefusedReport> RefusedReports() {
    const std::string good = ReportXml();
    return {
        {"PlainXmlType", "text/xml", good, 415},
        {"NoContentType", "", good, 415},
        {"UnknownReportType", "application/x-orvane-crash-report", good, 415},
        {"TypeWithoutBlank", "application/x-orvane-fatalerror-report", good, 415},
        {"NotXml", kFatalErrorType, "this is not xml", 400},
        {"Empty", kFatalErrorType, "", 400},
        {"Unclosed", kFatalErrorType, good.substr(0, good.size() - 6), 400},
        {"NoDocumentType", kFatalErrorType,
         std::regex_replace(good, std::regex("<!DOCTYPE[^>]*>"), ""), 400},
        {"OtherDocumentType", kFatalErrorType, Replace(good, "<!DOCTYPE RPN", "<!DOCTYPE RPX"),
         400},
        {"OtherRoot", kFatalErrorType,
         "<?xml version=\"1.0\"?><!DOCTYPE RPN SYSTEM 'x'><RPX><NVNSFMsgsRq><CustomerReportAddRq/>"
         "</NVNSFMsgsRq></RPX>",
         400},
        {"NoReportRequest", kFatalErrorType,
         "<?xml version=\"1.0\"?><!DOCTYPE RPN SYSTEM 'x'><RPN><NVNSFMsgsRq/></RPN>", 400},
        {"ReportRequestTooDeep", kFatalErrorType,
         "<?xml version=\"1.0\"?><!DOCTYPE RPN SYSTEM 'x'><RPN><X><NVNSFMsgsRq>"
         "<CustomerReportAddRq/></NVNSFMsgsRq></X></RPN>",
         400},
        {"EntityExpansion", kFatalErrorType,
         "<?xml version=\"1.0\"?><!DOCTYPE RPN [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
         "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><RPN><NVNSFMsgsRq><CustomerReportAddRq>"
         "<ReportInfo><ReportType>&b;</ReportType></ReportInfo></CustomerReportAddRq>"
         "</NVNSFMsgsRq></RPN>",
         400},
        {"ExternalEntity", kFatalErrorType,
         "<?xml version=\"1.0\"?><!DOCTYPE RPN [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
         "<RPN><NVNSFMsgsRq><CustomerReportAddRq><ReportInfo><ReportType>&x;</ReportType>"
         "</ReportInfo></CustomerReportAddRq></NVNSFMsgsRq></RPN>",
         400},
        {"OverTheSizeLimit", kFatalErrorType,
         Replace(good, "<ProductDir/>",
                 "<ProductDir>" + std::string(1024 * 1024, 'x') + "</ProductDir>"),
         413},
    };
}

class CollectorRefusedReportTest : public CollectorTest,
                                   public ::testing::WithParamInterface<RefusedReport> {};

// Every refusal comes in the report protocol's answer, statusCode 1 with a non-empty statusMessage
// and no trace of /etc/passwd; the next post getting id 1 shows the refused one used no id.
TEST_P(CollectorRefusedReportTest, IsRefusedAndNotStored) {
    const auto& c = GetParam();
    Start();
    const auto result = Post(collector().url(), c.contentType, c.body);
    ASSERT_EQ(result.curlCode, 0);
    EXPECT_EQ(result.status, c.status) << result.body;
    EXPECT_EQ(ElementText(result.body, "statusCode"), "1");
    EXPECT_FALSE(ElementText(result.body, "statusMessage").empty());
    EXPECT_EQ(result.body.find("/etc/passwd"), std::string::npos);
    EXPECT_EQ(PostReport(), 1) << "nothing was stored for the refused post";
}

// ValuesIn calls RefusedReports once, when the suite is registered, and each case is named by its
// name field.
INSTANTIATE_TEST_SUITE_P(Cases, CollectorRefusedReportTest, ::testing::ValuesIn(RefusedReports()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CollectorTest, AReportAtTheSizeLimitIsAcceptedAndTheLimitIsConfigurable) {
    const std::string report = ReportXml();
    // The limit is inclusive: a body of exactly report.size() bytes is accepted, and one byte more
    // gives 413.
    Start({"--max-report-bytes", std::to_string(report.size())});
    EXPECT_EQ(Post(collector().url(), kFatalErrorType, report).status, 200);
    EXPECT_EQ(Post(collector().url(), kFatalErrorType, report + " ").status, 413);
}

TEST_F(CollectorTest, FarOversizeReportIsRefusedAndTheServerCarriesOn) {
    Start();
    // 64 MiB, 67108864 bytes, far past any limit these tests set.
    const std::string huge(64 * 1024 * 1024, '<');
    const auto result = Post(collector().url(), kFatalErrorType, huge);
    // The collector does not read such a body: the client sees the refusal, or a closed connection
    // when it was still sending.
    if (result.curlCode == 0) {
        EXPECT_EQ(result.status, 413);
    }
    // The server still takes a report afterwards, and as the first one, so the huge post kept
    // nothing.
    EXPECT_EQ(PostReport(), 1);
}

// 8 threads post 5 reports each; 40 distinct ids in the set mean no two posts shared one, and no
// post came back with 0.
TEST_F(CollectorTest, ConcurrentReportsGetDistinctIds) {
    Start();
    constexpr int kThreads = 8;
    constexpr int kEach = 5;
    std::mutex mutex;
    std::set<std::int64_t> ids;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                const auto id = PostReport();
                // The set is shared, so inserts happen under the mutex; PostReport runs outside
                // it, so the posts overlap.
                const std::lock_guard lock(mutex);
                ids.insert(id);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kThreads * kEach));
    EXPECT_EQ(ids.count(0), 0u);
}

TEST_F(CollectorTest, UnknownPathsAndReportsAreNotFound) {
    // --path replaces /j/crashbin: the first line names the new path, the old path gives 404, and
    // with one report stored /reports/2 is not found.
    Start({"--path", "/custom/reports"});
    EXPECT_EQ(collector().firstLine(), "listening on http://127.0.0.1:" +
                                           std::to_string(collector().port()) + "/custom/reports");
    EXPECT_EQ(Post(collector().Origin() + "/j/crashbin", kFatalErrorType, ReportXml()).status, 404);
    EXPECT_EQ(Post(collector().url(), kFatalErrorType, ReportXml()).status, 200);
    EXPECT_EQ(Get(collector().Origin() + "/reports/2").status, 404);
    EXPECT_EQ(Get(collector().Origin() + "/reports/1").status, 200);
}

}  // namespace
}  // namespace nvse::test
