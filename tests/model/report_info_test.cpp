/*
 * Checks the report record: SetInfo keeping old message and e-mail texts when given null or empty
 * ones, copying and self-assignment, a null time stamp meaning now, which children the XML element
 * gets, how a failing child is reported, and the names of report types. Time stamps are formatted
 * as UTC because the ModelTest fixture sets TZ before each test.
 */
#include <string>
#include <vector>

#include "NVSendError20/NVSendError20.h"
#include "model/model_test_support.h"
#include "platform/clock/clock.h"

namespace nvse::testing {
namespace {

class ReportInfoTest : public ModelTest {};

// 2021-03-04T05:06:07 UTC.
constexpr std::int64_t kTime = 1614834367;

TEST_F(ReportInfoTest, SetInfoKeepsTextsForNullOrEmptyArguments) {
    ReportInfo info;
    info.SetInfo(REPORT_TYPE_ERROR, 1, 2, kTime, "first message", "a@b.example");
    // Unlike ProdInfo, null and empty texts leave the stored message and e-mail as they were,
    // while the four numbers are all replaced.
    info.SetInfo(REPORT_TYPE_DATA, 3, 4, kTime + 1, nullptr, "");
    EXPECT_STREQ(info.GetMessageText(), "first message");
    EXPECT_STREQ(info.GetEmail(), "a@b.example");
    EXPECT_EQ(info.GetReportType(), REPORT_TYPE_DATA);
    EXPECT_EQ(info.GetReportSeverity(), 3u);
    EXPECT_EQ(info.GetErrorCode(), 4u);
    EXPECT_EQ(info.GetReportTimeStamp(), kTime + 1);
    info.SetInfo(REPORT_TYPE_DATA, 0, 0, kTime, "second", nullptr);
    EXPECT_STREQ(info.GetMessageText(), "second");
    EXPECT_STREQ(info.GetEmail(), "a@b.example");
}

TEST_F(ReportInfoTest, CopiesCarryAllSixValues) {
    ReportInfo source;
    source.SetInfo(REPORT_TYPE_FATAL_ERROR, 5, 6, kTime, "m", "e");
    ReportInfo copy(source);
    ReportInfo assigned;
    assigned.SetInfo(source);
    const ReportInfo& same = source;
    // Assigning from a reference to itself must leave all six values intact.
    source = same;
    for (const ReportInfo* info : {&copy, &assigned, &source}) {
        EXPECT_EQ(info->GetReportType(), REPORT_TYPE_FATAL_ERROR);
        EXPECT_EQ(info->GetReportSeverity(), 5u);
        EXPECT_EQ(info->GetErrorCode(), 6u);
        EXPECT_EQ(info->GetReportTimeStamp(), kTime);
        EXPECT_STREQ(info->GetMessageText(), "m");
        EXPECT_STREQ(info->GetEmail(), "e");
    }
}

TEST_F(ReportInfoTest, NullTimeStampMeansNow) {
    ReportInfo info;
    const std::int64_t before = platform::NowSeconds();
    // Null reads the clock, so the result can only be bounded by readings taken just before and
    // after.
    const std::int64_t stamped = info.SetReportTimeStamp(nullptr);
    EXPECT_GE(stamped, before);
    EXPECT_LE(stamped, platform::NowSeconds());
    const std::int64_t given = kTime;
    EXPECT_EQ(info.SetReportTimeStamp(&given), kTime);
}

TEST_F(ReportInfoTest, ElementWritesOnlyTheValuesThatAreSet) {
    struct Case {
        REPORT_TYPE type;
        std::uint32_t severity;
        std::uint32_t code;
        const char* message;
        const char* email;
        std::vector<std::string> children;
    };
    // Severity 0, error code 0 and empty texts are left out; type and timestamp always appear.
    // Unsigned values print as signed 32-bit numbers: 0x80004005 becomes -2147467259 and
    // 0xFFFFFFFF becomes -1, and type 9 is written as Unknown.
    const Case cases[] = {
        {REPORT_TYPE_DATA,
         0,
         0,
         "",
         "",
         {"ReportType=Data", "ReportTimestamp=2021-03-04T05:06:07"}},
        {REPORT_TYPE_ERROR,
         3,
         0x80004005u,
         "It broke",
         "a@b.example",
         {"ReportType=Error", "ReportSeverity=3", "ReportTimestamp=2021-03-04T05:06:07",
          "Message=It broke", "ErrorCode=-2147467259", "Email=a@b.example"}},
        {REPORT_TYPE_FATAL_ERROR,
         0xFFFFFFFFu,
         5,
         "",
         "",
         {"ReportType=Fatal Error", "ReportSeverity=-1", "ReportTimestamp=2021-03-04T05:06:07",
          "ErrorCode=5"}},
        {static_cast<REPORT_TYPE>(9),
         0,
         0,
         "",
         "",
         {"ReportType=Unknown", "ReportTimestamp=2021-03-04T05:06:07"}},
    };
    // Each case builds its own record but adds its element to the one shared document.
    for (const Case& c : cases) {
        ReportInfo info;
        info.SetInfo(c.type, c.severity, c.code, kTime, c.message, c.email);
        platform::XmlNode element = info.AddInfo2Xml(*document_);
        ASSERT_TRUE(element);
        EXPECT_EQ(Utf8(element.Name()), "ReportInfo");
        EXPECT_EQ(ChildTexts(element), c.children) << "type " << c.type;
    }
    EXPECT_TRUE(notifier_.messages.empty());
}

TEST_F(ReportInfoTest, FailingChildShowsTheBoxOnceAndKeepsWhatWasAdded) {
    ReportInfo info;
    info.SetInfo(REPORT_TYPE_ERROR, 0, 0x80004005u, kTime, "m", "");
    // Message is the third text: ReportType, ReportTimestamp, Message.
    platform::InjectXmlFault(platform::XmlCall::kSetText, 2);
    // The third SetText, the Message child, fails, so ErrorCode after it is not added either: the
    // element stops at the failure but keeps the earlier two children.
    platform::XmlNode element = info.AddInfo2Xml(*document_);
    const std::vector<std::string> expected = {"ReportType=Error",
                                               "ReportTimestamp=2021-03-04T05:06:07"};
    EXPECT_EQ(ChildTexts(element), expected);
    EXPECT_EQ(notifier_.ComErrors(), 1);
}

TEST(ReportTypeNameTest, NamesTheFiveTypesAndCallsTheRestUnknown) {
    const struct {
        std::uint32_t value;
        const char* name;
    } cases[] = {{0, "Unknown"},          {1, "Message"}, {2, "Error"},
                 {3, "Fatal Error"},      {4, "Data"},    {5, "Unknown"},
                 {0xFFFFFFFFu, "Unknown"}};
    for (const auto& c : cases) {
        // Only values 1 to 4 have names; 0, 5 and the largest 32-bit value all map to Unknown.
        EXPECT_STREQ(ReportTypeName(static_cast<REPORT_TYPE>(c.value)), c.name) << c.value;
    }
}

}  // namespace
}  // namespace nvse::testing
