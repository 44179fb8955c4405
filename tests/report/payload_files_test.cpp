#include <filesystem>
#include <string>
#include <vector>

#include "NVSendError20/NVSendError20.h"
#include "platform/text_codec.h"
#include "platform/xml_dom.h"
#include "report/module_record.h"
#include "report/payload_archive.h"
#include "report/report_test_support.h"

namespace nvse::testing {
namespace {

constexpr const char* kBuilderMissing =
    "The payload builder (system information, memory dump, module list) is not available in "
    "this build.";

class PayloadFilesTest : public ReportTest {};

// Reaches the payload document, as the error data classes do when they add their section.
class PayloadProbe : public UploadData {
  public:
    using UploadData::AddModulesData2XML;
    using UploadData::SaveReportXML;
    void BeginPayloadDocument() {
        m_payloadDocument = platform::XmlDocument::Create(nullptr);
        m_payloadDocument->AppendDeclaration();
        m_payloadRoot = std::make_unique<platform::XmlNode>(
            m_payloadDocument->CreateElement(u"UploadData", nullptr));
    }
    bool HoldsPayloadDocument() const { return m_payloadDocument != nullptr; }
};

TEST_F(PayloadFilesTest, ReportWithoutPayloadNeedsNoBuilder) {
    UploadData data;
    data.SetDataInitFlags(0);
    EXPECT_EQ(data.BuildPayloadFiles(), 1);
    EXPECT_EQ(data.BuildPayloadXMLFile(), 0);
    EXPECT_TRUE(notifier_.messages.empty());
    EXPECT_TRUE(data.GetFileList().empty());
}

TEST_F(PayloadFilesTest, ReportThatNeedsThePayloadBuilderFailsWithOneMessage) {
    const struct {
        std::uint32_t flags;
        int messages;
    } cases[] = {
        {0x1F, 1},                    // dump and every section
        {UD_FLAG_MEMORY_DUMP, 1},     // dump only
        {UD_FLAG_MODULE_LIST, 1},     // dump for the module list
        {UD_FLAG_OS_INFO, 1},         // one section
        {0x20 | UD_FLAG_OS_INFO, 0},  // invalid: refused before anything is built
    };
    for (const auto& c : cases) {
        notifier_.messages.clear();
        UploadData data;
        data.SetDataInitFlags(c.flags);
        EXPECT_EQ(data.BuildPayloadFiles(), 0) << c.flags;
        ASSERT_EQ(static_cast<int>(notifier_.messages.size()), c.messages) << c.flags;
        if (c.messages == 1) {
            EXPECT_EQ(notifier_.messages[0].first, kBuilderMissing);
            EXPECT_EQ(notifier_.messages[0].second, MessageIcon::kError);
        }
        EXPECT_TRUE(data.GetFileList().empty());
    }
}

TEST_F(PayloadFilesTest, DumpStepWritesNothingAndSaysSo) {
    UploadData data;
    EXPECT_EQ(data.BuildMDPFile(), 1);
    ASSERT_EQ(notifier_.messages.size(), 1u);
    EXPECT_EQ(notifier_.messages[0].first, kBuilderMissing);
    EXPECT_FALSE(std::filesystem::exists(TempFolder() + "MemDump.dmp"));
    EXPECT_EQ(data.AddSymbolFilesToList(), 1);
}

TEST_F(PayloadFilesTest, ArchiveStepFailsWithAMessage) {
    UploadData data;
    EXPECT_EQ(BuildPayloadArchive(data, tree_.Path("out.zip")), 0);
    ASSERT_EQ(notifier_.messages.size(), 1u);
    EXPECT_EQ(notifier_.messages[0].first,
              "The payload archive cannot be built: the archive writer is not available in this "
              "build.");
    EXPECT_FALSE(std::filesystem::exists(tree_.Path("out.zip")));
}

TEST_F(PayloadFilesTest, BegunPayloadDocumentIsSavedAndListed) {
    PayloadProbe data;
    data.SetDataInitFlags(0);
    data.BeginPayloadDocument();
    EXPECT_EQ(data.BuildPayloadFiles(), 1);
    EXPECT_FALSE(data.HoldsPayloadDocument());
    const std::string path = TempFolder() + "Report.xml";
    EXPECT_EQ(data.GetPayloadXmlFileName(), path);
    EXPECT_EQ(ReadWholeFile(path), "<?xml version=\"1.0\"?>\n<UploadData/>\n");
    EXPECT_EQ(data.GetFileList(), std::vector<std::string>{path});
    EXPECT_EQ(data.GetFileDescriptionList(),
              std::vector<std::string>{"This file contains a list of parameters that will be "
                                       "included with your report submission."});
    EXPECT_EQ(data.SaveReportXML(), 0);
    EXPECT_TRUE(notifier_.messages.empty());
}

TEST_F(PayloadFilesTest, FailingPayloadSaveShowsTheBoxAndReleasesTheDocument) {
    PayloadProbe data;
    data.BeginPayloadDocument();
    platform::InjectXmlFault(platform::XmlCall::kSave, 0);
    EXPECT_EQ(data.SaveReportXML(), platform::kXmlFailed);
    EXPECT_EQ(notifier_.ComErrors(), 1);
    EXPECT_FALSE(data.HoldsPayloadDocument());
    EXPECT_TRUE(data.GetFileList().empty());
}

TEST_F(PayloadFilesTest, ModulesElementListsTheRecordedModules) {
    PayloadProbe data;
    data.BeginPayloadDocument();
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
    UploadData::MiniDumpCallback(&data, record);
    UploadData::MiniDumpCallback(&data, record);

    platform::XmlNode modules = data.AddModulesData2XML();
    ASSERT_TRUE(modules);
    EXPECT_EQ(Utf8(modules.Name()), "Modules");
    int count = 0;
    for (platform::XmlNode module = modules.FirstChild(); module; module = module.NextSibling()) {
        ++count;
        const std::vector<std::string> expected = {"FullPath=/opt/norvik/lib\xC3\xBC.so",
                                                   "BaseAddress=0x89abcdef",
                                                   "Size=0x00002000",
                                                   "TimeStamp=2020-09-13T12:26:40",
                                                   "FileVersion=1.2.3.4",
                                                   "ProductVersion=9.0.0.65535"};
        EXPECT_EQ(ChildTexts(module), expected);
    }
    EXPECT_EQ(count, 2);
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
    EXPECT_EQ(data.RemoveFiles(), 1);
    for (const std::string& path : own) {
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
    }
    EXPECT_TRUE(std::filesystem::exists(hostFile));
    // Missing files and empty names are no error.
    EXPECT_EQ(data.RemoveFiles(), 1);
    EXPECT_EQ(UploadData().RemoveFiles(), 1);
}

}  // namespace
}  // namespace nvse::testing
