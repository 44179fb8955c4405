/*
 * Checks the exchange log that an upload writes to the product's log file. An ExchangeLogFile
 * opens its block with a time stamp on the first record only and appends each record at once. It
 * writes the closing line on Close or destruction, and only once. Records are dropped, with 0
 * still returned, when no file name can be made or the file cannot be opened. The log is appended
 * to, kept private to the owner, and never written through a link. LogText normalises the stamp's
 * time so that whole blocks can be compared.
 */
#include "settings/exchange_log_file.h"

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "settings/log_record_kind.h"
#include "settings/settings_fixture.h"

namespace nvse::testing {
namespace {

namespace fs = std::filesystem;

// This is how an opening stamp reads after NormaliseStamps, with its CRLF before and after.
const std::string kStampLine = "\r\n###################STAMP#####################\r\n";
// The closing line ends with a blank line, so consecutive blocks are separated by one empty line.
const std::string kClosingLine =
    "\r\n#################################################################\r\n\r\n";

// Replaces the time of every opening stamp with "STAMP", after checking its form: English
// weekday and month names, two-digit day, 12-hour clock without AM/PM.
std::string NormaliseStamps(const std::string& text) {
    // The day must be 01 to 31 and the hour 01 to 12; a stamp of any other form stays unreplaced
    // and the whole-text comparison fails.
    static const std::regex stamp(
        "###################"
        "(Sunday|Monday|Tuesday|Wednesday|Thursday|Friday|Saturday), "
        "(January|February|March|April|May|June|July|August|September|October|November|December)"
        " (0[1-9]|[12][0-9]|3[01]), (0[1-9]|1[0-2]):[0-5][0-9]:[0-5][0-9]"
        "#####################");
    return std::regex_replace(text, stamp, "###################STAMP#####################");
}

std::string Record(const std::string& label, const std::string& body) {
    // For example, Record("Message:", "x") gives "******UploadData:  Message: *************
    // \r\nx\r\n\r\n": two blanks after the prefix, a blank before the CRLF, and two CRLFs after
    // the body.
    return "******UploadData:  " + label + " ************* \r\n" + body + "\r\n\r\n";
}

class ExchangeLogFileTest : public SettingsFixture {
  protected:
    std::string LogText() const { return NormaliseStamps(ReadFile(ProductLogPath())); }
};

TEST_F(ExchangeLogFileTest, OneReportIsOneFramedBlock) {
    {
        ExchangeLogFile log;
        EXPECT_EQ(log.WriteRecord("https://example.test/j/crashbin", LOG_POSTING_TO_URL), 0);
        EXPECT_EQ(log.WriteRecord("line one\nline two", LOG_REQUEST_XML_STRING), 0);
        // Each record is in the file as soon as it is written; the closing line comes later.
        EXPECT_EQ(LogText(), kStampLine +
                                 Record("Posting to URL:", "https://example.test/j/crashbin") +
                                 Record("Request Xmls String:", "line one\r\nline two"));
    }
    // Leaving the scope destroys the log, which appends the closing line.
    EXPECT_EQ(LogText(), kStampLine + Record("Posting to URL:", "https://example.test/j/crashbin") +
                             Record("Request Xmls String:", "line one\r\nline two") + kClosingLine);
}

TEST_F(ExchangeLogFileTest, TwoReportsAppendTwoBlocks) {
    for (int report = 0; report < 2; ++report) {
        ExchangeLogFile log;
        log.WriteRecord("report " + std::to_string(report), LOG_MESSAGE);
        log.Close();
        log.Close();  // a second close writes nothing more
    }
    const std::string block0 = kStampLine + Record("Message:", "report 0") + kClosingLine;
    const std::string block1 = kStampLine + Record("Message:", "report 1") + kClosingLine;
    EXPECT_EQ(LogText(), block0 + block1);
}

TEST_F(ExchangeLogFileTest, EmptyRecordIsHeaderAndTwoLineEnds) {
    {
        ExchangeLogFile log;
        log.WriteRecord("", LOG_REQUEST_STATUS);
    }
    EXPECT_EQ(LogText(), kStampLine +
                             "******UploadData:  Request Status: ************* \r\n\r\n\r\n" +
                             kClosingLine);
}

TEST_F(ExchangeLogFileTest, LineEndsOfTheBodyBecomeCrLf) {
    {
        ExchangeLogFile log;
        // Every "\n" becomes "\r\n", even one already after a "\r", so "a\r\nb\nc\n" becomes
        // "a\r\r\nb\r\nc\r\n".
        log.WriteRecord("a\r\nb\nc\n", LOG_RESPONSE_HTTP_HEADER);
    }
    EXPECT_EQ(LogText(),
              kStampLine + Record("Response HTTP Header:", "a\r\r\nb\r\nc\r\n") + kClosingLine);
}

TEST_F(ExchangeLogFileTest, BinaryBytesAreWrittenUnchanged) {
    // The length is given so that the leading NUL byte stays in the string.
    const std::string body("\0\x01\xff\xc3\xa9 end", 8);
    {
        ExchangeLogFile log;
        log.WriteRecord(body, LOG_RESPONSE_XML);
    }
    EXPECT_EQ(LogText(), kStampLine + Record("Responce XML:", body) + kClosingLine);
}

TEST_F(ExchangeLogFileTest, ExistingContentIsKept) {
    WriteFile(ProductLogPath(), "earlier exchanges\r\n");
    {
        ExchangeLogFile log;
        log.WriteRecord("x", LOG_MESSAGE);
    }
    EXPECT_EQ(LogText(),
              "earlier exchanges\r\n" + kStampLine + Record("Message:", "x") + kClosingLine);
}

TEST_F(ExchangeLogFileTest, NothingIsWrittenWithoutRecords) {
    {
        ExchangeLogFile log;
        // Closing before any record writes no stamp and does not create the file.
        log.Close();
    }
    EXPECT_FALSE(fs::exists(ProductLogPath()));
}

TEST_F(ExchangeLogFileTest, LogFileIsPrivate) {
    {
        ExchangeLogFile log;
        log.WriteRecord("x", LOG_MESSAGE);
    }
    const auto perms = fs::status(ProductLogPath()).permissions();
    // Masking with perms::all drops the non-permission bits; the file must be exactly owner read
    // and write, 0600.
    EXPECT_EQ(perms & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ExchangeLogFileTest, RecordsAreDroppedWhenTheFileCannotBeOpened) {
    // A folder where the log file should be: the records are dropped, nothing fails.
    fs::create_directories(ProductLogPath());
    ExchangeLogFile log;
    // Dropped records still report success.
    EXPECT_EQ(log.WriteRecord("dropped", LOG_MESSAGE), 0);
    EXPECT_EQ(log.WriteRecord("dropped too", LOG_MESSAGE), 0);
    log.Close();
    EXPECT_TRUE(fs::is_directory(ProductLogPath()));
}

TEST_F(ExchangeLogFileTest, LogIsNotWrittenThroughALink) {
    const std::string target = tree_.Path("target.txt");
    WriteFile(target, "keep");
    fs::create_directories(fs::path(ProductLogPath()).parent_path());
    fs::create_symlink(target, ProductLogPath());
    {
        ExchangeLogFile log;
        // The link sits where the log file belongs; the write still returns 0 and the file it
        // points to must keep its text.
        EXPECT_EQ(log.WriteRecord("x", LOG_MESSAGE), 0);
    }
    EXPECT_EQ(ReadFile(target), "keep");
}

TEST_F(ExchangeLogFileTest, RecordsAreDroppedWhenNoNameCanBeMade) {
    // An executable path without a folder leaves no log name to make.
    platform::SetHostExecutablePathForTesting("no-folder");
    ExchangeLogFile log;
    EXPECT_EQ(log.WriteRecord("dropped", LOG_MESSAGE), 0);
    log.Close();
    EXPECT_FALSE(fs::exists(ProductLogPath()));
}

TEST(LogRecordLabelTest, EveryKindHasItsLabel) {
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "Request HTTP Header:"},
        {1, "Request Xmls String:"},
        {2, "Request Status:"},
        {3, "Response HTTP Header:"},
        {4, "Responce XML:"},
        {5, "Payload HTTP header:"},
        {6, "Posting to URL:"},
        {7, "Error Parsing XML:"},
        {8, "Network connection Error:"},
        {9, "Internet Client type"},
        {10, "Message:"},
        {11, "Unknown:"},
        {-1, "Unknown:"},
        {1000, "Unknown:"},
    };
    for (const auto& [kind, label] : cases) {
        // Any kind outside 0 to 10, negative ones included, gives "Unknown:".
        EXPECT_EQ(LogRecordLabel(static_cast<LOG_RECORD_KIND>(kind)), label) << kind;
    }
}

}  // namespace
}  // namespace nvse::testing
