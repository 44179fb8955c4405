/*
 * Tests how UploadData builds its payload document, Report.xml, in the temporary folder. The cases
 * cover which sections its data-init flags produce and in what order, how XML faults injected into
 * element creation or saving are handled, how recorded modules are written, and which files
 * RemoveFiles deletes. PayloadFilesTest reads a saved document back from disk to list its
 * sections. PayloadProbe opens protected members so a test can begin the payload document itself,
 * as the error data classes do, before BuildPayloadFiles or SaveReportXML runs.
 */
#include <filesystem>
#include <string>
#include <vector>

#include "NVSendError20/NVSendError20.h"
#include "platform/text/text_codec.h"
#include "platform/xml/xml_dom.h"
#include "report/module_record.h"
#include "report/payload_archive.h"
#include "report/report_test_support.h"

namespace nvse::testing {
namespace {

class PayloadFilesTest : public ReportTest {
  protected:
    // Names of the root's children in the saved payload document.
    std::vector<std::string> SavedSections() {
        // Loaded afresh from disk, so the list shows what was saved rather than what was built;
        // LoadBytes returns 0 on success.
        auto document = platform::XmlDocument::Create(nullptr);
        EXPECT_EQ(document->LoadBytes(ReadWholeFile(TempFolder() + "Report.xml")), 0);
        std::vector<std::string> names;
        for (platform::XmlNode child = document->DocumentElement().FirstChild(); child;
             child = child.NextSibling()) {
            names.push_back(Utf8(child.Name()));
        }
        return names;
    }
};

// Reaches the payload document, as the error data classes do when they add their section.
class PayloadProbe : public UploadData {
  public:
    using UploadData::AddModulesData2XML;
    using UploadData::SaveReportXML;
    // Leaves the state a section writer leaves: a document with a declaration and an UploadData
    // root, which BuildPayloadFiles then saves.
    void BeginPayloadDocument() {
        m_payloadDocument = platform::XmlDocument::Create(nullptr);
        m_payloadDocument->AppendDeclaration();
        m_payloadRoot = std::make_unique<platform::XmlNode>(
            m_payloadDocument->CreateElement(u"UploadData", nullptr));
    }
    // True until a save, successful or not, releases the document.
    bool HoldsPayloadDocument() const { return m_payloadDocument != nullptr; }
};

TEST_F(PayloadFilesTest, ReportWithoutPayloadSectionsWritesNothing) {
    UploadData data;
    // With no section flags, BuildPayloadFiles still reports success as 1, and BuildPayloadXMLFile
    // returns 0, as it does after a good save.
    data.SetDataInitFlags(0);
    EXPECT_EQ(data.BuildPayloadFiles(), 1);
    EXPECT_EQ(data.BuildPayloadXMLFile(), 0);
    EXPECT_TRUE(notifier_.messages.empty());
    EXPECT_TRUE(data.GetFileList().empty());
}

TEST_F(PayloadFilesTest, SectionsFollowTheRecordsPresentInOrder) {
    // Flag bits map to sections as 0x01 OSInfo, 0x02 EnvironmentInfo and 0x04 ProcessorInfo, and
    // the sections keep that order whatever subset is set.
    const struct {
        std::uint32_t flags;
        std::vector<std::string> sections;
    } cases[] = {
        {0x07, {"OSInfo", "EnvironmentInfo", "ProcessorInfo"}},
        {0x01, {"OSInfo"}},
        {0x06, {"EnvironmentInfo", "ProcessorInfo"}},
        {0x04, {"ProcessorInfo"}},
    };
    for (const auto& c : cases) {
        UploadData data;
        data.SetDataInitFlags(c.flags);
        EXPECT_EQ(data.BuildPayloadXMLFile(), 0) << c.flags;
        EXPECT_EQ(SavedSections(), c.sections) << c.flags;
        // Each pass lists only its one saved document, because a new object is made each time.
        EXPECT_EQ(data.GetFileList(), std::vector<std::string>{TempFolder() + "Report.xml"});
    }
    EXPECT_TRUE(notifier_.messages.empty());
}

TEST_F(PayloadFilesTest, OnlyAFailureOfTheLastSectionFailsTheDocument) {
    // Elements are made in order: the root, EnvironmentInfo with its nine children, then
    // ProcessorInfo.
    UploadData first;
    first.SetDataInitFlags(0x06);
    // Index 1 is the first element after the root, EnvironmentInfo, so only that section is lost
    // and the document is still saved.
    platform::InjectXmlFault(platform::XmlCall::kCreateElement, 1);
    EXPECT_EQ(first.BuildPayloadXMLFile(), 0) << "a later section forgives an earlier one";
    EXPECT_EQ(SavedSections(), std::vector<std::string>{"ProcessorInfo"});
    EXPECT_EQ(notifier_.ComErrors(), 1);

    std::filesystem::remove(TempFolder() + "Report.xml");
    UploadData last;
    last.SetDataInitFlags(0x06);
    // Index 11 counts the root (0), EnvironmentInfo (1) and its nine children (2 to 10), so the
    // fault hits ProcessorInfo, the last section, and no document is written.
    platform::InjectXmlFault(platform::XmlCall::kCreateElement, 11);
    EXPECT_EQ(last.BuildPayloadXMLFile(), 1);
    EXPECT_FALSE(std::filesystem::exists(TempFolder() + "Report.xml"));
    EXPECT_TRUE(last.GetFileList().empty());
    // The count adds up across both objects, one box each.
    EXPECT_EQ(notifier_.ComErrors(), 2);
}

TEST_F(PayloadFilesTest, ModuleListAskedForButEmptyFailsTheDocument) {
    UploadData data;
    // 0x10 is added to OSInfo's 0x01; with no modules recorded the document fails without a box.
    data.SetDataInitFlags(0x11);
    EXPECT_EQ(data.BuildPayloadXMLFile(), 1);
    EXPECT_FALSE(std::filesystem::exists(TempFolder() + "Report.xml"));
    EXPECT_TRUE(notifier_.messages.empty());
}

TEST_F(PayloadFilesTest, InvalidObjectBuildsNothing) {
    UploadData data;
    // Adding 0x20 to the three section bits makes both builders return 0 and write nothing.
    data.SetDataInitFlags(0x27);
    EXPECT_EQ(data.BuildPayloadXMLFile(), 0);
    EXPECT_EQ(data.BuildPayloadFiles(), 0);
    EXPECT_FALSE(std::filesystem::exists(TempFolder() + "Report.xml"));
}

TEST_F(PayloadFilesTest, BegunPayloadDocumentIsSavedAndListed) {
    PayloadProbe data;
    data.SetDataInitFlags(0);
    data.BeginPayloadDocument();
    // A begun document is saved and listed even with no section flags set.
    EXPECT_EQ(data.BuildPayloadFiles(), 1);
    EXPECT_FALSE(data.HoldsPayloadDocument());
    const std::string path = TempFolder() + "Report.xml";
    EXPECT_EQ(data.GetPayloadXmlFileName(), path);
    // The saved text is exactly the declaration and the empty root.
    EXPECT_EQ(ReadWholeFile(path), "<?xml version=\"1.0\"?>\n<UploadData/>\n");
    EXPECT_EQ(data.GetFileList(), std::vector<std::string>{path});
    EXPECT_EQ(data.GetFileDescriptionList(),
              std::vector<std::string>{"This file contains a list of parameters that will be "
                                       "included with your report submission."});
    // With the document released, a further save has nothing to do and returns 0.
    EXPECT_EQ(data.SaveReportXML(), 0);
    EXPECT_TRUE(notifier_.messages.empty());
}

TEST_F(PayloadFilesTest, FailingPayloadSaveShowsTheBoxAndReleasesTheDocument) {
    PayloadProbe data;
    data.BeginPayloadDocument();
    // Index 0 makes the first save fail.
    platform::InjectXmlFault(platform::XmlCall::kSave, 0);
    EXPECT_EQ(data.SaveReportXML(), platform::kXmlFailed);
    EXPECT_EQ(notifier_.ComErrors(), 1);
    // The document is released even though the save failed, and nothing is listed.
    EXPECT_FALSE(data.HoldsPayloadDocument());
    EXPECT_TRUE(data.GetFileList().empty());
}

TEST_F(PayloadFilesTest, ModulesElementListsTheRecordedModules) {
    PayloadProbe data;
    data.BeginPayloadDocument();
    // Before m_Need2AddModules is set and any module is recorded, no Modules element is made.
    EXPECT_FALSE(data.AddModulesData2XML());
    UploadData::m_Need2AddModules = 1;
    ModuleRecord record;
    record.fullPath = u"/opt/norvik/lib\u00FC.so";
    record.baseAddress = 0x00001234'89ABCDEFull;
    record.imageSize = 0x2000;
    record.timeDateStamp = 1600000000;
    record.fileVersionHigh = 0x00010002;
    record.fileVersionLow = 0x00030004;
    record.productVersionHigh = 0x00090000;
    record.productVersionLow = 0x0000FFFF;
    // Each callback appends one module record; the second record differs from the first only in
    // size.
    UploadData::MiniDumpCallback(&data, record);
    record.imageSize = 0x1'00000000ull;  // beyond 32 bits: all digits
    UploadData::MiniDumpCallback(&data, record);

    platform::XmlNode modules = data.AddModulesData2XML();
    ASSERT_TRUE(modules);
    EXPECT_EQ(Utf8(modules.Name()), "Modules");
    std::vector<std::string> expected = {"FullPath=/opt/norvik/lib\xC3\xBC.so",
                                         "BaseAddress=0x0000123489ABCDEF",
                                         "Size=0x00002000",
                                         "TimeStamp=2020-09-13T12:26:40",
                                         "FileVersion=1.2.3.4",
                                         "ProductVersion=9.0.0.65535"};
    platform::XmlNode first = modules.FirstChild();
    ASSERT_TRUE(first);
    EXPECT_EQ(ChildTexts(first), expected);
    // A size above 32 bits widens to nine digits instead of being cut.
    expected[2] = "Size=0x100000000";
    ASSERT_TRUE(first.NextSibling());
    EXPECT_EQ(ChildTexts(first.NextSibling()), expected);
    EXPECT_FALSE(first.NextSibling().NextSibling());
}

TEST_F(PayloadFilesTest, RemoveFilesDeletesOnlyTheReportsOwnFiles) {
    const std::string folder = tree_.Folder("files");
    const std::vector<std::string> own = {folder + "/Report.xml", folder + "/MemDump.dmp",
                                          folder + "/ReportHeader.xml"};
    const std::string hostFile = folder + "/host.log";
    for (const std::string& path : own) {
        WriteWholeFile(path, "x");
    }
    WriteWholeFile(hostFile, "x");
    UploadData data;
    data.SetPayloadXmlFileName(own[0]);
    data.SetMdpFileName(own[1]);
    data.SetReportXmlFileName(own[2]);
    data.AddFile(hostFile, "");
    // Only the three files set by name are deleted; the file the host added stays, and 1 means
    // success.
    EXPECT_EQ(data.RemoveFiles(), 1);
    for (const std::string& path : own) {
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
    }
    EXPECT_TRUE(std::filesystem::exists(hostFile));
    // Missing files and empty names are no error.
    EXPECT_EQ(data.RemoveFiles(), 1);
    // A default object, with every name empty, also succeeds.
    EXPECT_EQ(UploadData().RemoveFiles(), 1);
}

}  // namespace
}  // namespace nvse::testing
