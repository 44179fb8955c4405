/*
 * Checks the XML report that UploadData builds in BuildRepotXMLFile: the text posted over HTTP,
 * the header file saved next to it, the DOCTYPE that AddDocType inserts, the transaction IDs, the
 * order of custom fields, what happens when one DOM call is made to fail, and the HTTP request
 * header. Each test runs on a ReportXmlTest fixture. The fixture writes a settings file, switches
 * every optional record off and fixes the error time, so the output is fixed except for the
 * sign-on time and the transaction IDs. Normalised masks those two before the text is compared
 * with the literal expectations. The helpers scan raw text with find instead of parsing it, so
 * they see the markup exactly as written. The base fixture's notifier_ records every message box
 * the build shows.
 */
#include <filesystem>
#include <string>
#include <vector>

#include "NVSendError20/NVSendError20.h"
#include "platform/xml/xml_dom.h"
#include "report/report_test_support.h"

namespace nvse::testing {
namespace {

// 2020-09-13T12:26:40 UTC.
constexpr std::int64_t kErrorTime = 1600000000;

// DtdUrl ends up as the system identifier of the DOCTYPE in the posted text. SignonLogin and
// SignonPassword become the UserLogin and UserPass of the sign-on element.
constexpr const char* kSettings =
    "DtdUrl=http://dtd.test/nvn.dtd\nSignonLogin=tester\nSignonPassword=s3cret\n";

// Replaces the text between every `open` and the next `close` by "#".
std::string Masked(std::string text, const std::string& open, const std::string& close) {
    // The search resumes one character past the current opener, so it never matches the same
    // opener twice. If an opener has no closer after it, the loop stops and that part is left as
    // it is. For example, trnUID="AB12" becomes trnUID="#".
    for (auto at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
        const auto start = at + open.size();
        const auto end = text.find(close, start);
        if (end == std::string::npos) {
            break;
        }
        text.replace(start, end - start, "#");
    }
    return text;
}

// The sign-on time and the transaction IDs change at every build; they become "#".
std::string Normalised(const std::string& text) {
    // The inner call masks every trnUID attribute, both the sign-on one and the request one. The
    // outer call masks the ClientDateTime content. Masking is done by text position, so the order
    // of the two calls does not change the result.
    return Masked(Masked(text, "trnUID=\"", "\""), "<ClientDateTime>", "</ClientDateTime>");
}

// Every text between `open` and the next `close`, in order.
std::vector<std::string> Between(const std::string& text, const std::string& open,
                                 const std::string& close) {
    std::vector<std::string> parts;
    // Works like Masked but collects the pieces. An opener without a closer ends the scan, so any
    // later openers are dropped.
    for (auto at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
        const auto start = at + open.size();
        const auto end = text.find(close, start);
        if (end == std::string::npos) {
            break;
        }
        parts.push_back(text.substr(start, end - start));
    }
    return parts;
}

// Returns the IDs in document order. In the posted text, index 0 belongs to SignonUserRq and index
// 1 to CustomerReportAddRq. The saved file has no sign-on block, so its request ID is at index 0.
std::vector<std::string> TransactionIds(const std::string& text) {
    return Between(text, "trnUID=\"", "\"");
}

// 8-4-4-4-12 upper-case hexadecimal digits.
bool IsUpperCaseUuid(const std::string& id) {
    // The 36 characters are 32 digits plus hyphens at positions 8, 13, 18 and 23. Lower-case a to
    // f is rejected.
    if (id.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < id.size(); ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = id[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        if (hyphen ? c != '-' : !hex) {
            return false;
        }
    }
    return true;
}

// Each name gets a trailing comma, so three fields give "O1,G1,G2," and no fields give an empty
// string.
std::string FieldNames(const std::string& text) {
    std::string joined;
    for (const std::string& name : Between(text, "<Name>", "</Name>")) {
        joined += name + ",";
    }
    return joined;
}

// The search restarts at at + 1, so overlapping matches count: "aa" is found twice in "aaa".
int Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Reaches the protected members the build is made of.
class ReportProbe : public UploadData {
  public:
    using UploadData::AddDocType;
    using UploadData::SetReportType;
};

// Each test gets a fresh fixture.
class ReportXmlTest : public ReportTest {
  protected:
    void SetUp() override {
        ReportTest::SetUp();
        WriteSettings(kSettings);
        // Flags 0 drop the OS, environment and processor records and turn the module switch off,
        // so none of those sections appear in the report.
        data_.SetDataInitFlags(0);
        // A fixed error time makes ReportTimestamp the same on every run.
        data_.SetErrorTime(kErrorTime);
    }
    std::string Posted() const {
        // Before a successful build there is no text. Posted then returns an empty string so the
        // comparisons never read a null pointer.
        const char* text = data_.GetReportXmlString();
        return text != nullptr ? text : "";
    }

    ReportProbe data_;
};

// The expected posted form has the declaration with the DOCTYPE right after it on the same line.
// Then come a newline, the sign-on block carrying the configured credentials, and the request
// block. The field value's ampersand and less-than sign are written as entities.
const char* const kPostedReport =
    "<?xml version=\"1.0\"?>"
    "<!DOCTYPE RPN PUBLIC '-//ORVANE//DTD NVN Platform NVNSF 1.0//EN' 'http://dtd.test/nvn.dtd'>\n"
    "<RPN>"
    "<SignonMsgsRq version=\"1\"><SignonUserRq trnUID=\"#\">"
    "<ClientDateTime>#</ClientDateTime><UserLogin>tester</UserLogin><UserPass>s3cret</UserPass>"
    "<ParentID>0</ParentID><Language>English</Language><AppID>Norvik Error Report</AppID>"
    "<AppVer>1.0</AppVer></SignonUserRq></SignonMsgsRq>"
    "<NVNSFMsgsRq version=\"1\"><CustomerReportAddRq trnUID=\"#\">"
    "<ReportInfo><ReportType>Data</ReportType>"
    "<ReportTimestamp>2020-09-13T12:26:40</ReportTimestamp></ReportInfo>"
    "<ProductInfo><ProductName>Norvik</ProductName><ProductVersion>9.1</ProductVersion>"
    "<SubProductName/><ProductRelease>R2</ProductRelease><ProductDir>/opt/norvik</ProductDir>"
    "<ProductDataDir>/var/norvik</ProductDataDir></ProductInfo>"
    "<CustomData><CustomField><Name>Build</Name><Value>42</Value></CustomField>"
    "<CustomField><Name>Seat \xC3\xBC</Name><Value>A&amp;B&lt;</Value></CustomField>"
    "</CustomData>"
    "</CustomerReportAddRq></NVNSFMsgsRq></RPN>\n";

// The saved form has no DOCTYPE and no sign-on block, only the request. The declaration is
// followed by a newline.
const char* const kSavedReportHeader =
    "<?xml version=\"1.0\"?>\n"
    "<RPN>"
    "<NVNSFMsgsRq version=\"1\"><CustomerReportAddRq trnUID=\"#\">"
    "<ReportInfo><ReportType>Data</ReportType>"
    "<ReportTimestamp>2020-09-13T12:26:40</ReportTimestamp></ReportInfo>"
    "<ProductInfo><ProductName>Norvik</ProductName><ProductVersion>9.1</ProductVersion>"
    "<SubProductName/><ProductRelease>R2</ProductRelease><ProductDir>/opt/norvik</ProductDir>"
    "<ProductDataDir>/var/norvik</ProductDataDir></ProductInfo>"
    "<CustomData><CustomField><Name>Build</Name><Value>42</Value></CustomField>"
    "<CustomField><Name>Seat \xC3\xBC</Name><Value>A&amp;B&lt;</Value></CustomField>"
    "</CustomData>"
    "</CustomerReportAddRq></NVNSFMsgsRq></RPN>\n";

TEST_F(ReportXmlTest, PostedTextAndSavedFileAreExactlyTheDocumentedForms) {
    // One field of the object's own and one process-wide field holding characters that need
    // escaping. The own field must come first in both forms.
    data_.AddCustomStrObject("42", "Build");
    UploadData::m_GlobalCustomDataFieldList.push_back(CustomStrObject("A&B<", "Seat \xC3\xBC"));

    // 0 means the build succeeded.
    ASSERT_EQ(data_.BuildRepotXMLFile(0), 0);

    EXPECT_EQ(Normalised(Posted()), kPostedReport);
    const std::string saved = ReadWholeFile(ReportHeaderPath());
    EXPECT_EQ(Normalised(saved), kSavedReportHeader);
    // The request's transaction ID is the same in both forms.
    EXPECT_EQ(TransactionIds(saved).at(0), TransactionIds(Posted()).at(1));
    EXPECT_EQ(data_.GetReportXmlFileName(), ReportHeaderPath());
    // The header file is both the only file listed and its own description.
    EXPECT_EQ(data_.GetFileList(), std::vector<std::string>{ReportHeaderPath()});
    EXPECT_EQ(data_.GetFileDescriptionList(), std::vector<std::string>{ReportHeaderPath()});
    // The saved header is readable and writable by its owner only.
    EXPECT_EQ(std::filesystem::status(ReportHeaderPath()).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // A successful build shows no message box.
    EXPECT_TRUE(notifier_.messages.empty());
    // Nothing of the build is left behind on the object.
    EXPECT_EQ(data_.GetReportInfo(), nullptr);
}

TEST_F(ReportXmlTest, TransactionIdsDifferAreUpperCaseUuidsAndChangeEveryBuild) {
    ASSERT_EQ(data_.BuildRepotXMLFile(0), 0);
    const std::vector<std::string> first = TransactionIds(Posted());
    // Exactly two IDs: one for the sign-on and one for the request.
    ASSERT_EQ(first.size(), 2u);
    EXPECT_NE(first[0], first[1]);
    for (const std::string& id : first) {
        EXPECT_TRUE(IsUpperCaseUuid(id)) << id;
    }
    // The second build on the same object must draw new IDs for both elements.
    ASSERT_EQ(data_.BuildRepotXMLFile(0), 0);
    const std::vector<std::string> second = TransactionIds(Posted());
    ASSERT_EQ(second.size(), 2u);
    EXPECT_NE(second[0], first[0]);
    EXPECT_NE(second[1], first[1]);
    // The report header file is listed once, however often the report is built.
    EXPECT_EQ(data_.GetFileList().size(), 1u);
}

TEST_F(ReportXmlTest, DocumentTypeCarriesTheConfiguredUrl) {
    // Replaces the fixture's settings, leaving only DtdUrl. The prefix check below uses rfind at
    // position 0 as a starts-with test.
    WriteSettings("DtdUrl=x\n");
    ASSERT_EQ(data_.BuildRepotXMLFile(0), 0);
    EXPECT_EQ(Posted().rfind("<?xml version=\"1.0\"?><!DOCTYPE RPN PUBLIC '-//ORVANE//DTD NVN "
                             "Platform NVNSF 1.0//EN' 'x'>\n<RPN><SignonMsgsRq",
                             0),
              0u)
        << Posted();
    // The DOCTYPE goes only into the posted text, never into the saved file.
    EXPECT_EQ(Count(ReadWholeFile(ReportHeaderPath()), "DOCTYPE"), 0);

    // An empty value in the settings file counts as missing, so an empty URL is what a
    // preferences record holds when no settings file can be named at all.
    platform::SetHostExecutablePathForTesting("nvhost-without-folder");
    std::string text = "<?xml version=\"1.0\"?>\n<RPN/>";
    // AddDocType returns 1 when it inserts. The DOCTYPE goes right after the declaration's closing
    // '>' and before the newline, with an empty quoted URL here.
    EXPECT_EQ(data_.AddDocType(text), 1);
    EXPECT_EQ(text,
              "<?xml version=\"1.0\"?><!DOCTYPE RPN PUBLIC '-//ORVANE//DTD NVN Platform NVNSF "
              "1.0//EN' ''>\n<RPN/>");
}

TEST_F(ReportXmlTest, ErrorMessageMakesAnErrorReportWithTheCodeValue) {
    // A code value on its own leaves the report type as Data and writes no ErrorCode element.
    data_.SetErrorCodeVal(0x80004005u);
    ASSERT_EQ(data_.BuildRepotXMLFile(0), 0);
    EXPECT_EQ(Count(Posted(), "<ReportType>Data</ReportType>"), 1);
    EXPECT_EQ(Count(Posted(), "<ErrorCode>"), 0);

    // Adding a message switches the type to Error. The unsigned code is then written as its signed
    // 32-bit value: 0x80004005 is 2147500037, and 2147500037 minus 4294967296 is -2147467259.
    data_.SetErrorMsg("It broke");
    ASSERT_EQ(data_.BuildRepotXMLFile(0), 0);
    EXPECT_EQ(Count(Posted(), "<ReportType>Error</ReportType>"), 1);
    EXPECT_EQ(Count(Posted(), "<ErrorCode>-2147467259</ErrorCode>"), 1);
    // None of these appear: the message text is not written as a Message element, and no severity
    // or e-mail element is added.
    for (const char* absent : {"ReportSeverity", "<Message>", "<Email>"}) {
        EXPECT_EQ(Count(Posted(), absent), 0) << absent;
    }
}

// A rebuild (after the user typed an e-mail address or text) writes every field once: the
// object's own fields, those added since included, then the process-wide ones; the report
// header file is listed once however often the report is built.
TEST_F(ReportXmlTest, OwnFieldsComeFirstAndGlobalOnesAreWrittenOnceAtEachBuild) {
    UploadData::m_GlobalCustomDataFieldList.push_back(CustomStrObject("g1", "G1"));
    UploadData::m_GlobalCustomDataFieldList.push_back(CustomStrObject("g2", "G2"));
    data_.AddCustomStrObject("o1", "O1");
    ASSERT_EQ(data_.BuildRepotXMLFile(0), 0);
    EXPECT_EQ(FieldNames(Posted()), "O1,G1,G2,");
    ASSERT_EQ(data_.BuildRepotXMLFile(0), 0);
    // A rebuild writes the process-wide fields once again instead of adding them a second time.
    EXPECT_EQ(FieldNames(Posted()), "O1,G1,G2,");
    data_.AddCustomStrObject("ada@example.org", "Email");
    ASSERT_EQ(data_.BuildRepotXMLFile(0), 0);
    // A field added after the first build goes after the earlier own fields and before every
    // process-wide one. The saved file shows the same order.
    EXPECT_EQ(FieldNames(Posted()), "O1,Email,G1,G2,");
    EXPECT_EQ(FieldNames(ReadWholeFile(ReportHeaderPath())), "O1,Email,G1,G2,");
    EXPECT_EQ(data_.GetFileList(), std::vector<std::string>{ReportHeaderPath()});
    EXPECT_EQ(data_.GetFileDescriptionList(), std::vector<std::string>{ReportHeaderPath()});
    EXPECT_EQ(data_.GetCustomFieldLinkList().size(), 2u) << "the own list keeps its own fields";

    // An object with no own fields writes only the process-wide ones.
    ReportProbe withoutOwnList;
    withoutOwnList.SetDataInitFlags(0);
    ASSERT_EQ(withoutOwnList.BuildRepotXMLFile(0), 0);
    EXPECT_EQ(FieldNames(withoutOwnList.GetReportXmlString()), "G1,G2,");

    // With no field anywhere, the CustomData element is left out entirely and ProductInfo closes
    // straight into the request's end tag.
    UploadData::m_GlobalCustomDataFieldList.clear();
    ASSERT_EQ(withoutOwnList.BuildRepotXMLFile(0), 0);
    EXPECT_EQ(Count(withoutOwnList.GetReportXmlString(), "CustomData"), 0);
    EXPECT_EQ(Count(withoutOwnList.GetReportXmlString(), "</ProductInfo></CustomerReportAddRq>"),
              1);
}

// One DOM call fails: the box is shown once; a failure in a part of the sign-on lets the build
// go on with what was made, any other failure ends it with the DOM's status.
TEST_F(ReportXmlTest, FailingDomCallsShowTheBoxAndEndTheBuildWithTheirStatus) {
    using platform::XmlCall;
    // skip is how many calls of that kind pass before the injected failure. For kCreateElement,
    // skip 0 hits RPN and skip 1 hits SignonMsgsRq, as the table notes. posted is null when no
    // text may exist.
    struct Case {
        XmlCall call;
        int skip;
        bool succeeds;
        const char* posted;  // part of the posted text, when the text is made
    };
    // A failure inside the sign-on part still ends in 0 and a posted text without that part. The
    // kRemoveChild and kSave cases fail the build after the posted text is already made, because
    // those calls come when the saved form is produced.
    const Case cases[] = {
        {XmlCall::kCreateDocument, 0, false, nullptr},
        {XmlCall::kCreateElement, 0, false, nullptr},         // RPN
        {XmlCall::kCreateElement, 1, true, "\n<RPN><NVNSF"},  // SignonMsgsRq
        {XmlCall::kSetAttribute, 0, true, "<RPN><SignonMsgsRq/>"},
        {XmlCall::kSetText, 0, true, "<SignonMsgsRq version=\"1\"/>"},
        {XmlCall::kSetAttribute, 2, false, nullptr},  // NVNSFMsgsRq version
        {XmlCall::kSetAttribute, 3, false, nullptr},  // CustomerReportAddRq trnUID
        {XmlCall::kAppendChild, 8, false, nullptr},   // sign-on into RPN
        {XmlCall::kAppendChild, 11, false, nullptr},  // ReportInfo into the request
        {XmlCall::kAppendChild, 21, false, nullptr},  // RPN into the document
        {XmlCall::kParseErrorCode, 0, false, nullptr},
        {XmlCall::kWholeText, 0, false, nullptr},
        {XmlCall::kRemoveChild, 0, false, "<SignonMsgsRq version"},
        {XmlCall::kSave, 0, false, "<SignonMsgsRq version"},
    };
    for (const Case& c : cases) {
        ReportProbe data;
        data.SetDataInitFlags(0);
        // notifier_ belongs to the fixture and outlives each iteration, so it is cleared to count
        // only this case's boxes.
        notifier_.messages.clear();
        platform::InjectXmlFault(c.call, c.skip);
        const std::int32_t result = data.BuildRepotXMLFile(0);
        // Faults are cleared right after the build so they cannot reach the next case.
        platform::ClearXmlFaults();
        const std::string label =
            "call " + std::to_string(static_cast<int>(c.call)) + " skip " + std::to_string(c.skip);
        // Every failing case returns exactly platform::kXmlFailed.
        EXPECT_EQ(result, c.succeeds ? 0 : platform::kXmlFailed) << label;
        // Every case, even one that succeeds, shows exactly one COM error box and no other
        // message.
        EXPECT_EQ(notifier_.ComErrors(), 1) << label;
        EXPECT_EQ(notifier_.messages.size(), 1u) << label;
        EXPECT_EQ(std::filesystem::exists(ReportHeaderPath()), c.succeeds) << label;
        EXPECT_EQ(data.GetFileList().size(), c.succeeds ? 1u : 0u) << label;
        const char* posted = data.GetReportXmlString();
        EXPECT_EQ(posted != nullptr, c.posted != nullptr) << label;
        if (posted != nullptr && c.posted != nullptr) {
            EXPECT_NE(std::string(posted).find(c.posted), std::string::npos) << label << posted;
        }
        // Removed so that the next case's existence check starts from no file.
        std::filesystem::remove(ReportHeaderPath());
    }
}

TEST_F(ReportXmlTest, MissingDeclarationPutsTheDocumentTypeInFront) {
    // When appending the declaration fails, the build still succeeds after one COM error box. The
    // DOCTYPE then starts the posted text with no newline after it, and the saved file starts
    // directly with the RPN element.
    platform::InjectXmlFault(platform::XmlCall::kAppendDeclaration, 0);
    ASSERT_EQ(data_.BuildRepotXMLFile(0), 0);
    EXPECT_EQ(notifier_.ComErrors(), 1);
    EXPECT_EQ(Posted().rfind("<!DOCTYPE RPN PUBLIC '-//ORVANE//DTD NVN Platform NVNSF 1.0//EN' "
                             "'http://dtd.test/nvn.dtd'><RPN><SignonMsgsRq",
                             0),
              0u)
        << Posted();
    EXPECT_EQ(ReadWholeFile(ReportHeaderPath()).rfind("<RPN><NVNSFMsgsRq", 0), 0u);
}

TEST_F(ReportXmlTest, AddDocTypeNeedsAClosingBracket) {
    std::string text = "no markup here";
    // Text without a '>' is left unchanged and the call returns 0.
    EXPECT_EQ(data_.AddDocType(text), 0);
    EXPECT_EQ(text, "no markup here");
    text = "<?xml version=\"1.0\"?>\n<a/>";
    EXPECT_EQ(data_.AddDocType(text), 1);
    EXPECT_EQ(text,
              "<?xml version=\"1.0\"?><!DOCTYPE RPN PUBLIC '-//ORVANE//DTD NVN Platform NVNSF "
              "1.0//EN' 'http://dtd.test/nvn.dtd'>\n<a/>");
}

TEST_F(ReportXmlTest, RefusedTemporaryFolderFailsTheBuildAndWritesNothing) {
    const std::string elsewhere = tree_.Folder("elsewhere");
    // The tool's temporary folder under run is replaced by a link to another folder. The build
    // must refuse it instead of writing through the link.
    std::filesystem::create_directory_symlink(elsewhere, tree_.Path("run/NVSendError20"));

    const std::int32_t result = data_.BuildRepotXMLFile(0);

    // Any negative status counts as the refusal.
    EXPECT_LT(result, 0);
    ASSERT_EQ(notifier_.messages.size(), 1u);
    EXPECT_EQ(notifier_.messages[0].second, MessageIcon::kError);
    EXPECT_NE(notifier_.messages[0].first.find("temporary folder"), std::string::npos)
        << notifier_.messages[0].first;
    // Nothing was written into the link's target.
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    EXPECT_TRUE(data_.GetFileList().empty());
}

TEST_F(ReportXmlTest, RequestHeaderNamesProductTypeAndLength) {
    // The User-Agent is product, version and release joined by slashes. The content type follows
    // the report type. For SENDTYPE_REPORT the length is the size of the posted text.
    ASSERT_EQ(data_.BuildRepotXMLFile(0), 0);
    std::string header;
    data_.GetReportHttpHeader(header, SENDTYPE_REPORT);
    EXPECT_EQ(header,
              "User-Agent: Norvik/9.1/R2\r\n"
              "Content-type: application/x-orvane-data-report\r\n"
              "Content-length:" +
                  std::to_string(Posted().size()) + "\r\n");

    data_.SetReportType(REPORT_TYPE_FATAL_ERROR);
    // For SENDTYPE_PAYLOAD the length comes from the payload size. 5000000000 is larger than 32
    // bits and is written in full.
    data_.SetPayloadSize(5000000000ull);
    header.clear();
    data_.GetReportHttpHeader(header, SENDTYPE_PAYLOAD);
    EXPECT_EQ(header,
              "User-Agent: Norvik/9.1/R2\r\n"
              "Content-type: application/x-orvane-fatal error-report\r\n"
              "Content-length:5000000000\r\n");

    // An object that was never built reports a length of 0.
    ReportProbe unbuilt;
    header.clear();
    unbuilt.GetReportHttpHeader(header, SENDTYPE_REPORT);
    EXPECT_NE(header.find("Content-length:0\r\n"), std::string::npos);
}

// Whatever the product texts hold, the header has its three lines and no more: control
// characters become spaces.
TEST_F(ReportXmlTest, ProductTextsCannotAddHeaderLines) {
    struct Case {
        const char* name;
        const char* product;
        const char* version;
        const char* release;
        const char* userAgent;
    };
    // Every control character, including tab, escape and delete, becomes one space, so CR LF
    // becomes two spaces. Bytes above ASCII pass through unchanged.
    const Case cases[] = {
        {"CR LF in the name", "Norvik\r\nX-Injected: 1", "9.1", "R2",
         "Norvik  X-Injected: 1/9.1/R2"},
        {"LF in the version", "Norvik", "9\nHost: elsewhere", "R2", "Norvik/9 Host: elsewhere/R2"},
        {"CR in the release", "Norvik", "9.1", "R2\rSet-Cookie: a=b",
         "Norvik/9.1/R2 Set-Cookie: a=b"},
        {"tab, escape and delete", "N\to\x1B\x7F", "9.1", "R2", "N o  /9.1/R2"},
        {"non-ASCII stays", "Norv\xC3\xADk", "9.1", "R2", "Norv\xC3\xADk/9.1/R2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // m_ProdInfo is process-wide, so every later header in this test uses these texts.
        UploadData::m_ProdInfo.SetProdInfo(c.product, "", c.version, c.release, nullptr, nullptr,
                                           0);
        for (const SENDTYPE type : {SENDTYPE_REPORT, SENDTYPE_PAYLOAD}) {
            std::string header;
            data_.GetReportHttpHeader(header, type);
            EXPECT_EQ(header.substr(0, header.find("\r\n")),
                      std::string("User-Agent: ") + c.userAgent);
            // Three CR LF pairs, three LFs and three CRs in all means no lone CR or LF was left to
            // add or split a header line.
            EXPECT_EQ(Count(header, "\r\n"), 3) << header;
            EXPECT_EQ(Count(header, "\n"), 3) << header;
            EXPECT_EQ(Count(header, "\r"), 3) << header;
        }
    }
}

}  // namespace
}  // namespace nvse::testing
