// The server's answer as the send flow reads it: the real DOM, the real exchange log.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <string>
#include <vector>

#include "platform/text/text_codec.h"
#include "platform/xml/xml_dom.h"
#include "support/exchange_environment.h"
#include "transport/response_parser.h"
#include "transport/upload_data_handler.h"

namespace nvse::test {
namespace {

// Parsed pairs the status ResponseParser::Parse returns, -1 until it runs, with the ResponseRecord
// it fills. ResponseParserTest feeds the parser UTF-8 text converted to UTF-16, UTF-16 as given,
// or raw bytes, each time with a fresh UploadDataHandler so parse failures reach the exchange log.
// TearDown clears any injected XML fault before the environment goes. The tests check which
// elements fill which fields, how numbers and SendPayload are read, the Details limit, declared
// encodings, the fallback load attempts and that files named by external entities are never
// opened.
struct Parsed {
    std::int32_t status = -1;
    ResponseRecord record;
};

class ResponseParserTest : public ExchangeEnvironment {
  protected:
    void TearDown() override {
        // A fault injected by one test would otherwise carry into the next, so faults are cleared
        // before the environment tears down.
        platform::ClearXmlFaults();
        ExchangeEnvironment::TearDown();
    }

    // Parses text (converted as the flow converts it) with a send controller for the log; the
    // controller is gone, and its log closed, when this returns.
    Parsed Parse(const std::string& text) { return ParseAnswer(platform::Utf8ToUtf16(text)); }

    Parsed ParseUtf16(const std::u16string& text) { return ParseAnswer(text); }

    // Parses the answer's bytes as they came, as the send flow does.
    Parsed ParseRaw(const std::string& bytes) { return ParseAnswer(bytes); }

    // The parser takes the answer as UTF-16 text or as the bytes that came.
    template <typename Input>
    Parsed ParseAnswer(const Input& answer) {
        Parsed parsed;
        UploadDataHandler handler;
        // The record is filled in place through the pointer; fields the answer lacks keep their
        // defaults, reportId 0 and sendPayload 1.
        ResponseParser parser(answer, &parsed.record);
        parsed.status = parser.Parse(&handler);
        return parsed;
    }

    std::vector<std::string> ParseErrors() const { return Records("Error Parsing XML:"); }
};

// Answer("<ReportID>1</ReportID>") gives the UTF-8 declaration followed by
// <RPN><ReportID>1</ReportID></RPN>.
std::string Answer(const std::string& inner) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><RPN>" + inner + "</RPN>";
}

TEST_F(ResponseParserTest, CollectorStyleAnswerFillsEveryField) {
    const Parsed parsed = Parse(Answer(
        "<trnUID>X</trnUID><statusCode>0</statusCode><ReportID>4711</ReportID>"
        "<ReceivedTimestamp>2026-01-01T00:00:00</ReceivedTimestamp><ReportStatus>3</ReportStatus>"
        "<BackOff>60</BackOff><ReferenceNumber>-12</ReferenceNumber><SendPayload>false"
        "</SendPayload><Details>Known problem, fixed in 7.1</Details>"));
    ASSERT_EQ(parsed.status, 0);
    EXPECT_EQ(parsed.record.reportId, 4711);
    EXPECT_EQ(parsed.record.reportStatus, 3);
    EXPECT_EQ(parsed.record.backOff, 60);
    EXPECT_EQ(parsed.record.referenceNumber, -12);
    // SendPayload false gives 0.
    EXPECT_EQ(parsed.record.sendPayload, 0);
    EXPECT_STREQ(parsed.record.details.c_str(), "Known problem, fixed in 7.1");
    EXPECT_TRUE(ParseErrors().empty());
}

TEST_F(ResponseParserTest, AnswerWithoutKnownElementsKeepsTheDefaults) {
    const Parsed parsed = Parse(Answer("<statusMessage>ok</statusMessage>"));
    ASSERT_EQ(parsed.status, 0);
    EXPECT_EQ(parsed.record.reportId, 0);
    EXPECT_EQ(parsed.record.sendPayload, 1) << "the payload is wanted unless the answer says no";
    EXPECT_TRUE(parsed.record.details.empty());
}

TEST_F(ResponseParserTest, SendPayloadIsSetOnlyByTheExactWordTrue) {
    // Only the exact text true gives 1; another case, a digit, a leading space or an empty element
    // give 0, and only a missing element keeps the default 1.
    const std::vector<std::pair<std::string, int>> cases = {
        {"<SendPayload>true</SendPayload>", 1},
        {"<SendPayload>True</SendPayload>", 0},
        {"<SendPayload>1</SendPayload>", 0},
        {"<SendPayload> true</SendPayload>", 0},
        {"<SendPayload/>", 0},
        {"", 1},
    };
    for (const auto& [inner, expected] : cases) {
        EXPECT_EQ(Parse(Answer(inner)).record.sendPayload, expected) << inner;
    }
}

TEST_F(ResponseParserTest, NumbersAreReadLikeStrtolAndClampedTo32Bits) {
    // Leading whitespace and one sign are accepted, reading stops at the first non-digit, only
    // base 10 counts (0x1F gives 0), and values outside int32 are clamped to INT32_MAX or
    // INT32_MIN.
    const std::vector<std::pair<std::string, std::int32_t>> cases = {
        {" 42abc", 42},
        {"abc", 0},
        {"", 0},
        {"-7", -7},
        {"+5", 5},
        {"\t\n 19", 19},
        {"- 3", 0},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"99999999999999999999999", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-99999999999", INT32_MIN},
        {"0x1F", 0},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(Parse(Answer("<ReportID>" + text + "</ReportID>")).record.reportId, expected)
            << "'" << text << "'";
    }
}

// Later matches overwrite earlier ones in document order, so the nested ReportID 2 and the second
// Details win.
TEST_F(ResponseParserTest, ElementsAreFoundAtAnyDepthAndTheLastOneCounts) {
    const Parsed parsed =
        Parse(Answer("<ReportID>1</ReportID><A><B><C><ReportID>2</ReportID></C></B></A>"
                     "<Details>first</Details><X><Details>second</Details></X>"));
    ASSERT_EQ(parsed.status, 0);
    EXPECT_EQ(parsed.record.reportId, 2);
    EXPECT_STREQ(parsed.record.details.c_str(), "second");
}

// Only an element named exactly ReportID counts, and an attribute of that name does not, so
// reportId keeps its default of 0.
TEST_F(ResponseParserTest, ElementNamesAreCaseSensitiveAndAttributesAreIgnored) {
    const Parsed parsed =
        Parse(Answer("<reportid>5</reportid><Other ReportID=\"6\"/><REPORTID>7</REPORTID>"));
    ASSERT_EQ(parsed.status, 0);
    EXPECT_EQ(parsed.record.reportId, 0);
}

TEST_F(ResponseParserTest, AnswerWithAnotherRootIsWalkedFromTheDocument) {
    const Parsed parsed = Parse("<Answer><ReportID>31</ReportID></Answer>");
    ASSERT_EQ(parsed.status, 0);
    EXPECT_EQ(parsed.record.reportId, 31);
}

// Exactly 1024 characters are kept; a 1025-character text is refused and does not overwrite the
// field, so the earlier "short" remains.
TEST_F(ResponseParserTest, DetailsUpTo1024CharactersAreTakenLongerOnesDropped) {
    const std::string exact(1024, 'd');
    EXPECT_EQ(Parse(Answer("<Details>" + exact + "</Details>")).record.details.c_str(), exact);
    const Parsed longer =
        Parse(Answer("<Details>short</Details><Details>" + std::string(1025, 'e') + "</Details>"));
    ASSERT_EQ(longer.status, 0);
    EXPECT_STREQ(longer.record.details.c_str(), "short") << "a longer text leaves the field";
}

// The limit counts characters: 1024 characters of two, three or four bytes are taken whole,
// 1025 are dropped whatever their width.
TEST_F(ResponseParserTest, DetailsLimitCountsCharactersNotBytes) {
    struct Case {
        const char* name;
        std::string character;
        std::size_t count;
        bool taken;
    };
    const std::vector<Case> cases = {
        {"1024 two-byte characters", "\xC3\xA9", 1024, true},
        {"1024 three-byte characters", "\xE4\xB8\xAD", 1024, true},
        {"1024 four-byte characters", "\xF0\x9F\x98\x80", 1024, true},
        {"1025 two-byte characters", "\xC3\xA9", 1025, false},
        {"1025 four-byte characters", "\xF0\x9F\x98\x80", 1025, false},
    };
    // Each case repeats one multibyte character count times, so 1024 four-byte characters make
    // 4096 bytes and are still taken.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        for (std::size_t i = 0; i < c.count; ++i) {
            text += c.character;
        }
        const Parsed parsed =
            Parse(Answer("<Details>short</Details><Details>" + text + "</Details>"));
        ASSERT_EQ(parsed.status, 0);
        EXPECT_EQ(std::string(parsed.record.details.c_str()), c.taken ? text : "short");
    }
}

// The byte load sees the answer as it came, so its declared encoding is honoured; the texts
// come out as UTF-8.
TEST_F(ResponseParserTest, AnswerInADeclaredEncodingIsReadInThatEncoding) {
    struct Case {
        std::string bytes;
        const char* details;
    };
    // Builds an answer whose XML declaration names the given encoding, with the details bytes
    // inserted raw.
    const auto declared = [](const std::string& encoding, const std::string& details) {
        return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?><RPN><Details>" + details +
               "</Details></RPN>";
    };
    // Each case pairs bytes in the declared encoding with the UTF-8 bytes the record must hold.
    const Case cases[] = {
        {declared("ISO-8859-1", "Caf\xE9"), "Caf\xC3\xA9"},
        {declared("iso-8859-1",
                  "\xC4rger \xFC\xDF"
                  "er"),
         "\xC3\x84rger \xC3\xBC\xC3\x9F"
         "er"},
        {declared("windows-1252", "5 \x80"), "5 \xE2\x82\xAC"},
        {declared("UTF-8", "Caf\xC3\xA9"), "Caf\xC3\xA9"},
        {"<RPN><Details>Caf\xC3\xA9</Details></RPN>", "Caf\xC3\xA9"},  // UTF-8 by default
    };
    for (const Case& c : cases) {
        const Parsed parsed = ParseRaw(c.bytes);
        EXPECT_EQ(parsed.status, 0) << c.bytes;
        EXPECT_STREQ(parsed.record.details.c_str(), c.details) << c.bytes;
    }
    // Checked once after all cases, so no case may have logged a parse error.
    EXPECT_TRUE(ParseErrors().empty()) << ::testing::PrintToString(ParseErrors());
}

TEST_F(ResponseParserTest, DetailsTextIsTheWholeTextOfTheElement) {
    // Markup inside Details is dropped while its text is kept, and the entity &amp; becomes &.
    const Parsed parsed =
        Parse(Answer("<Details>Fixed in <b>7.1</b> &amp; later, caf\xC3\xA9</Details>"));
    EXPECT_STREQ(parsed.record.details.c_str(), "Fixed in 7.1 & later, caf\xC3\xA9");
}

TEST_F(ResponseParserTest, UnloadableAnswersFailWithTheReasonOfEachAttemptLogged) {
    struct Case {
        std::string text;
        std::size_t records;
    };
    // The byte load and the string load fail; the third attempt happens only when the text
    // declares UTF-8 after its first character.
    const std::vector<Case> cases = {
        {"", 2},
        {"this is not XML", 2},
        {"<RPN><ReportID>1</ReportID>", 2},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><RPN><ReportID>1</RPN>", 3},
    };
    // Parse errors accumulate in the log, so the count is taken per case; every failed case must
    // still leave reportId 0 and sendPayload 1.
    for (const Case& item : cases) {
        const std::size_t before = ParseErrors().size();
        const Parsed parsed = Parse(item.text);
        EXPECT_NE(parsed.status, 0) << item.text;
        EXPECT_EQ(parsed.record.reportId, 0);
        EXPECT_EQ(parsed.record.sendPayload, 1);
        const std::vector<std::string> errors = ParseErrors();
        ASSERT_EQ(errors.size() - before, item.records) << item.text;
        for (std::size_t i = before; i < errors.size(); ++i) {
            EXPECT_FALSE(errors[i].empty()) << "each record holds the parser's reason";
        }
    }
}

TEST_F(ResponseParserTest, TextDeclaringUtf8IsLoadedWithoutTheDeclarationWhenTheOthersFail) {
    // The byte load fails before it parses (no reason to log); the UTF-16 string load refuses
    // the UTF-8 declaration (logged); without those 16 characters the text loads.
    platform::InjectXmlFault(platform::XmlCall::kLoad);
    const Parsed parsed = Parse(Answer("<ReportID>77</ReportID>"));
    ASSERT_EQ(parsed.status, 0);
    EXPECT_EQ(parsed.record.reportId, 77);
    EXPECT_EQ(ParseErrors().size(), 1u);
}

TEST_F(ResponseParserTest, TextUpToTheFirstZeroIsWhatTheByteLoadSees) {
    // The UTF-16 text holds a zero and then an unclosed tag; since the byte load stops at the
    // zero, the tag after it never reaches the parser.
    std::u16string text = platform::Utf8ToUtf16("<RPN><ReportID>9</ReportID></RPN>");
    text.push_back(u'\0');
    text += u"<garbage";
    const Parsed parsed = ParseUtf16(text);
    ASSERT_EQ(parsed.status, 0);
    EXPECT_EQ(parsed.record.reportId, 9);
}

TEST_F(ResponseParserTest, UnreadableNodeTypeShowsComErrorAndTheWalkGoesOn) {
    // The first type read is the root search; the second is the walk's first child.
    platform::InjectXmlFault(platform::XmlCall::kNodeType, 1);
    const Parsed parsed =
        Parse("<RPN><Skipped><ReportID>1</ReportID></Skipped><ReportID>2</ReportID></RPN>");
    ASSERT_EQ(parsed.status, 0);
    EXPECT_EQ(parsed.record.reportId, 2);
    ASSERT_EQ(notifier_.messages.size(), 1u);
    EXPECT_EQ(notifier_.messages[0], "Com Error");
}

// An answer may name entities, but nothing outside the answer is ever read: neither a file
// named by an external entity nor an external DTD subset.
TEST_F(ResponseParserTest, ExternalEntitiesAndDtdsAreNeverRead) {
    const auto secret = root_ / "secret.txt";
    const auto dtd = root_ / "leak.dtd";
    std::ofstream(secret) << "TOP-SECRET";
    std::ofstream(dtd) << "<!ENTITY leak \"TOP-SECRET\">";
    // inotify watches both files for opens and reads; the descriptor is non-blocking, so the later
    // read returns at once when no event was queued.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, secret.c_str(), IN_OPEN | IN_ACCESS), 0);
    ASSERT_GE(inotify_add_watch(watch, dtd.c_str(), IN_OPEN | IN_ACCESS), 0);

    // Three routes to the files: an external general entity, an external DTD subset, and a
    // parameter entity naming the DTD.
    const std::vector<std::string> answers = {
        "<?xml version=\"1.0\"?><!DOCTYPE RPN [<!ENTITY x SYSTEM \"file://" + secret.string() +
            "\">]><RPN><ReportID>5</ReportID><Details>&x;</Details></RPN>",
        "<?xml version=\"1.0\"?><!DOCTYPE RPN SYSTEM \"file://" + dtd.string() +
            "\"><RPN><ReportID>5</ReportID><Details>&leak;</Details></RPN>",
        "<?xml version=\"1.0\"?><!DOCTYPE RPN [<!ENTITY % p SYSTEM \"file://" + dtd.string() +
            "\"> %p;]><RPN><ReportID>5</ReportID><Details>&leak;</Details></RPN>",
    };
    for (const std::string& answer : answers) {
        const Parsed parsed = Parse(answer);
        EXPECT_EQ(std::string(parsed.record.details.c_str()).find("TOP-SECRET"), std::string::npos);
        // An answer may fail to load; only one that loaded must show ReportID 5.
        if (parsed.status == 0) {
            EXPECT_EQ(parsed.record.reportId, 5);
        }
    }
    char events[4096];
    // With nothing queued, a non-blocking read returns -1, so any count of 1 or more means a
    // watched file was opened or read.
    EXPECT_LT(read(watch, events, sizeof events), 1) << "a file named by the answer was opened";
    close(watch);
    // The secret text must not reach the exchange log either.
    EXPECT_EQ(ExchangeLog().find("TOP-SECRET"), std::string::npos);
}

}  // namespace
}  // namespace nvse::test
