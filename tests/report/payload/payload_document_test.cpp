// The payload document of each report kind, byte for byte where the machine does not enter.
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "NVSendError20/NVSendError20.h"
#include "platform/files/paths.h"
#include "report/payload/payload_test_support.h"

namespace nvse::testing {
namespace {

constexpr const char* kDeclaration = "<?xml version=\"1.0\"?>\n";

class PayloadDocumentTest : public PayloadTest {
  protected:
    // TempFolder() must end with a path separator, since the file name is appended to it directly.
    std::string PayloadPath() const { return TempFolder() + "Report.xml"; }
    // The saved payload document; xmllint must accept it too.
    std::string Payload() {
        // The well-formedness check runs before the text is read, so a document that matches the
        // expected text but that xmllint rejects still fails the test.
        ExpectWellFormedXml(PayloadPath());
        return ReadWholeFile(PayloadPath());
    }
};

// Formats an address the way the payload writes one: 0x plus 16 uppercase, zero-padded hex digits.
// For example, 0xBEEF0 becomes 0x00000000000BEEF0 (18 characters, which fit the 32-byte buffer).
std::string Address(const void* address) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%016" PRIXPTR, reinterpret_cast<std::uintptr_t>(address));
    return text;
}

// Only the address of this function is used, as the exception address. Because the function lives
// in the test program, the expected ExceptionModuleName is the host executable.
void Faulting() {}

TEST_F(PayloadDocumentTest, ProgrammersErrorWithoutSectionsHoldsOnlyItsErrorInfo) {
    // The arguments are error ID, line and source file. The ampersand in the file name checks that
    // the text is escaped as &amp; in the saved document.
    ProgErrorData data(7, 10, "src/a&b.cpp");
    data.SetErrorData(ERROR_TYPE_PROGRAMMERS_ERROR, 3, 5, nullptr);
    // Flags 0 ask for no system sections, so ErrorInfo stays the only child of UploadData.
    data.SetDataInitFlags(0);
    ASSERT_EQ(data.BuildPayloadFiles(), 1);
    EXPECT_EQ(Payload(), std::string(kDeclaration) +
                             "<UploadData><ErrorInfo><ErrorType>ProgrammersError</ErrorType>"
                             "<ErrorSeverity>3</ErrorSeverity><LastSystemError>5</LastSystemError>"
                             "<ModuleName>" +
                             HostPath() +
                             "</ModuleName><ProgErrorInfo><ErrorID>7</ErrorID>"
                             "<LineNumber>10</LineNumber><SourceFileName>src/a&amp;b.cpp"
                             "</SourceFileName></ProgErrorInfo></ErrorInfo></UploadData>\n");
    // With flags 0 the payload document is the only listed file; no dump is attached.
    EXPECT_EQ(data.GetFileList(), std::vector<std::string>{PayloadPath()});
    // The document is saved readable and writable by its owner only.
    EXPECT_EQ(Mode(PayloadPath()), 0600u);
    EXPECT_TRUE(notifier_.messages.empty());
}

TEST_F(PayloadDocumentTest, ZeroSeverityAndErrorAreLeftOutAndFatalIsNamed) {
    // errno is cleared so the last system error is zero. Zero severity and zero system error are
    // then omitted from ErrorInfo, as the expected text shows.
    errno = 0;
    // The error ID 0x80000000 is written as a signed 32-bit number, -2147483648. The empty file
    // name becomes the self-closing <SourceFileName/>.
    ProgFatalErrorData data(0x80000000u, 0, "");
    data.SetDataInitFlags(0);
    ASSERT_EQ(data.BuildPayloadFiles(), 1);
    EXPECT_EQ(Payload(), std::string(kDeclaration) +
                             "<UploadData><ErrorInfo><ErrorType>ProgrmmersFatalError</ErrorType>"
                             "<ModuleName>" +
                             HostPath() +
                             "</ModuleName><ProgErrorInfo><ErrorID>-2147483648</ErrorID>"
                             "<LineNumber>0</LineNumber><SourceFileName/></ProgErrorInfo>"
                             "</ErrorInfo></UploadData>\n");
}

TEST_F(PayloadDocumentTest, UnhandledExceptionWritesCodeNamesAndWholeAddresses) {
    errno = 0;
    // Exception code 0xC0000005 with two information entries. Entry 0 is 1 and entry 1 is the
    // address 0xBEEF0; the expected text turns these into the WRITE description and the padded
    // address.
    ExceptionRecord record{0xC0000005, 0, reinterpret_cast<void*>(&Faulting), 2, {}};
    record.information[0] = 1;
    record.information[1] = 0xBEEF0;
    ExceptionPointers pointers{&record, nullptr};
    UEErrorData data;
    data.SetDataInitFlags(0);
    // The exception pointers must be set before the build, because the exception section reads the
    // code, address and information entries from them.
    data.SetExceptionPointers(&pointers);
    ASSERT_EQ(data.BuildPayloadFiles(), 1);
    // The ExceptionID is written as 8 lowercase hex digits, while addresses use 16 uppercase
    // digits.
    EXPECT_EQ(Payload(), std::string(kDeclaration) +
                             "<UploadData><ErrorInfo><ErrorType>UnhandledException</ErrorType>"
                             "<ModuleName>" +
                             HostPath() +
                             "</ModuleName><ExceptionInfo><ExceptionID>0xc0000005</ExceptionID>"
                             "<ExceptionDescription>EXCEPTION_ACCESS_VIOLATION"
                             "</ExceptionDescription><ExceptionAddress>" +
                             Address(record.address) + "</ExceptionAddress><ExceptionModuleName>" +
                             platform::HostExecutablePath() +
                             "</ExceptionModuleName><ExceptionInformationAddress>"
                             "0x00000000000BEEF0</ExceptionInformationAddress>"
                             "<ExceptionInformationDescription>WRITE Voilation"
                             "</ExceptionInformationDescription></ExceptionInfo></ErrorInfo>"
                             "</UploadData>\n");
}

TEST_F(PayloadDocumentTest, NewExceptionReportDescribesAnUnknownException) {
    errno = 0;
    // No exception pointers are set, so the section falls back to code 0, EXCEPTION_UNKNOWN, zero
    // addresses and empty module and description elements.
    UEErrorData data;
    data.SetDataInitFlags(0);
    ASSERT_EQ(data.BuildPayloadFiles(), 1);
    const std::string payload = Payload();
    // Only the exception section is searched for, not the whole document, so the other sections do
    // not affect this test.
    EXPECT_NE(payload.find("<ExceptionInfo><ExceptionID>0x00000000</ExceptionID>"
                           "<ExceptionDescription>EXCEPTION_UNKNOWN</ExceptionDescription>"
                           "<ExceptionAddress>0x0000000000000000</ExceptionAddress>"
                           "<ExceptionModuleName/><ExceptionInformationAddress>"
                           "0x0000000000000000</ExceptionInformationAddress>"
                           "<ExceptionInformationDescription/></ExceptionInfo>"),
              std::string::npos)
        << payload;
}

TEST_F(PayloadDocumentTest, ErrorInfoComesBeforeTheSystemSections) {
    ProgErrorData prog(1, 2, "a.src");
    // With flags 0x07 the document gains OSInfo, EnvironmentInfo and ProcessorInfo, and this test
    // pins them after ErrorInfo in that order.
    prog.SetDataInitFlags(0x07);
    ASSERT_EQ(prog.BuildPayloadFiles(), 1);
    // Parses the saved document back and collects the names of the root's children in document
    // order.
    auto document = platform::XmlDocument::Create(nullptr);
    ASSERT_EQ(document->LoadBytes(Payload()), 0);
    std::vector<std::string> names;
    for (platform::XmlNode child = document->DocumentElement().FirstChild(); child;
         child = child.NextSibling()) {
        names.push_back(Utf8(child.Name()));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"ErrorInfo", "OSInfo", "EnvironmentInfo",
                                               "ProcessorInfo"}));
}

TEST_F(PayloadDocumentTest, InvalidProgrammersErrorBuildsNothingAndAnInvalidExceptionSavesNothing) {
    ProgErrorData prog(1, 2, "a.src");
    // With flags 0x40 neither kind builds a file; both return 0 and show no message.
    prog.SetDataInitFlags(0x40);
    EXPECT_EQ(prog.BuildPayloadXMLFile(), 0);
    UEErrorData exception;
    exception.SetDataInitFlags(0x40);
    EXPECT_EQ(exception.BuildPayloadXMLFile(), 0);
    // Checked after both builds, so neither of them left a document behind.
    EXPECT_FALSE(std::filesystem::exists(PayloadPath()));
    EXPECT_TRUE(notifier_.messages.empty());
}

TEST_F(PayloadDocumentTest, FailingStepsShowTheBoxOnce) {
    // The ErrorInfo element itself (the second element made) cannot be made: the programmer's
    // error goes on without its section, the exception report stops and saves nothing.
    errno = 0;
    ProgErrorData prog(1, 2, "a.src");
    UEErrorData exception;
    prog.SetDataInitFlags(0);
    // Fault index 1 fails the second CreateElement call, which is the ErrorInfo element according
    // to the comment above.
    platform::InjectXmlFault(platform::XmlCall::kCreateElement, 1);
    // The programmer's error still returns 0 and saves a document whose root is empty.
    EXPECT_EQ(prog.BuildPayloadXMLFile(), 0);
    EXPECT_EQ(Payload(), std::string(kDeclaration) + "<UploadData/>\n");
    // ComErrors counts the failures shown to the user, so there is exactly one box per failing
    // build.
    EXPECT_EQ(notifier_.ComErrors(), 1);

    // The first document is removed so the next check can tell whether the exception build saves
    // one.
    std::filesystem::remove(PayloadPath());
    exception.SetDataInitFlags(0);
    platform::InjectXmlFault(platform::XmlCall::kCreateElement, 1);
    // Unlike the programmer's error, the exception build returns kXmlFailed and saves no file.
    EXPECT_EQ(exception.BuildPayloadXMLFile(), platform::kXmlFailed);
    EXPECT_FALSE(std::filesystem::exists(PayloadPath()));
    EXPECT_EQ(notifier_.ComErrors(), 2);

    // A failing child of the exception section ends it the same way.
    platform::InjectXmlFault(platform::XmlCall::kSetText, 3);
    EXPECT_EQ(exception.BuildPayloadXMLFile(), platform::kXmlFailed);
    EXPECT_FALSE(std::filesystem::exists(PayloadPath()));
    EXPECT_EQ(notifier_.ComErrors(), 3);
    // The injected fault affects only the call it names: a later build on the same object is
    // undisturbed and saves its document.
    EXPECT_EQ(exception.BuildPayloadXMLFile(), 0) << "nothing of the failed build is left";
    EXPECT_TRUE(std::filesystem::exists(PayloadPath()));
}

// Host texts with characters XML 1.0 cannot carry: both documents stay well-formed and hold
// U+FFFD where the character was; tab stays as it is.
TEST_F(PayloadDocumentTest, CharactersADocumentCannotCarryBecomeReplacementsInBothDocuments) {
    struct Case {
        const char* name;
        std::string text;
        std::string written;
    };
    // U+FFFD, the replacement character, in UTF-8.
    const std::string kMark = "\xEF\xBF\xBD";
    // Each case pairs the raw text put into host strings with what both documents must hold
    // instead. For example, "a\x01z" becomes a, U+FFFD, z, and each of the three control
    // characters in the third case gets a mark of its own.
    const std::vector<Case> cases = {
        {"start of heading", "a\x01z", "a" + kMark + "z"},
        {"escape sequence", "\x1B[31mred", kMark + "[31mred"},
        {"vertical tab, form feed, unit separator", "v\x0B\x0C\x1Fw",
         "v" + kMark + kMark + kMark + "w"},
        {"U+FFFE", "x\xEF\xBF\xBEy", "x" + kMark + "y"},
        {"U+FFFF", "x\xEF\xBF\xBFy", "x" + kMark + "y"},
        {"tab", "a\tb", "a\tb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // m_ProdInfo is static, so each case overwrites the product name that the previous case
        // set.
        UploadData::m_ProdInfo.SetProdName(("N" + c.text).c_str());
        ProgErrorData data(7, 10, ("src/" + c.text).c_str());
        data.SetDataInitFlags(0);
        // The custom field and the error message carry the same text into the report header
        // document.
        data.AddCustomStrObject(("value " + c.text).c_str(), ("Field " + c.text).c_str());
        data.SetErrorMsg("message " + c.text);
        ASSERT_EQ(data.BuildPayloadFiles(), 1);
        // BuildRepotXMLFile writes the report header document that is read back below; this call
        // returns 0 here.
        ASSERT_EQ(data.BuildRepotXMLFile(0), 0);

        const std::string payload = Payload();
        EXPECT_NE(payload.find("<SourceFileName>src/" + c.written + "</SourceFileName>"),
                  std::string::npos)
            << payload;
        ExpectWellFormedXml(ReportHeaderPath());
        const std::string report = ReadWholeFile(ReportHeaderPath());
        for (const std::string& part :
             {"N" + c.written, "value " + c.written, "Field " + c.written}) {
            EXPECT_NE(report.find(part), std::string::npos) << part << "\n" << report;
        }
        // When the text was changed, the raw text must be absent from both documents. The tab case
        // is skipped here because its text stays as it is.
        if (c.text != c.written) {
            EXPECT_EQ(payload.find(c.text), std::string::npos);
            EXPECT_EQ(report.find(c.text), std::string::npos);
        }
        // The files are removed so that each case builds into an empty folder.
        data.RemoveFiles();
    }
}

}  // namespace
}  // namespace nvse::testing
