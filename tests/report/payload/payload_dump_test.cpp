// The memory dump and the module list its writer reports, through BuildPayloadFiles.
#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "NVSendError20/NVSendError20.h"
#include "notice/notifier.h"
#include "platform/files/paths.h"
#include "report/payload/payload_test_support.h"

namespace nvse::testing {
namespace {

// The descriptions expected beside the payload and dump entries in the file description list.
constexpr const char* kPayloadDescription =
    "This file contains a list of parameters that will be included with your report "
    "submission.";
constexpr const char* kDumpDescription =
    "This file contains debugging information (memory dump) that helps Norvik investigate this "
    "report.";

// Records every logged line, so tests can see what was logged instead of shown.
struct RecordingSink : MessageLogSink {
    void LogMessage(const std::string& text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

// A Module element read back as its six texts.
struct ModuleTexts {
    // names and values run in parallel: index i of each belongs to the same child element.
    std::vector<std::string> names;
    std::vector<std::string> values;
};

class PayloadDumpTest : public PayloadTest {
  protected:
    // The previous sink is remembered here and restored in TearDown before the base class tears
    // down, so sink_ is never left installed once the fixture is gone.
    void SetUp() override {
        PayloadTest::SetUp();
        previousSink_ = SetMessageLogSink(&sink_);
    }
    void TearDown() override {
        SetMessageLogSink(previousSink_);
        PayloadTest::TearDown();
    }
    // The dump is written beside Report.xml in the same temp folder.
    std::string DumpPath() const { return TempFolder() + "MemDump.dmp"; }
    std::string PayloadPath() const { return TempFolder() + "Report.xml"; }

    // Every Module of the saved payload document, by full path.
    std::vector<ModuleTexts> SavedModules() {
        ExpectWellFormedXml(PayloadPath());
        auto document = platform::XmlDocument::Create(nullptr);
        EXPECT_EQ(document->LoadBytes(ReadWholeFile(PayloadPath())), 0);
        std::vector<ModuleTexts> modules;
        for (platform::XmlNode section = document->DocumentElement().FirstChild(); section;
             section = section.NextSibling()) {
            if (Utf8(section.Name()) != "Modules") {
                continue;
            }
            for (platform::XmlNode module = section.FirstChild(); module;
                 module = module.NextSibling()) {
                ModuleTexts texts;
                for (platform::XmlNode child = module.FirstChild(); child;
                     child = child.NextSibling()) {
                    texts.names.push_back(Utf8(child.Name()));
                    texts.values.push_back(Utf8(child.Text()));
                }
                modules.push_back(texts);
            }
        }
        return modules;
    }
    // Matches only complete six-field records whose first value, the full path, equals path
    // exactly. The returned pointer points into modules and is valid only while that vector lives.
    const ModuleTexts* FindModule(const std::vector<ModuleTexts>& modules,
                                  const std::string& path) {
        for (const ModuleTexts& module : modules) {
            if (module.values.size() == 6 && module.values[0] == path) {
                return &module;
            }
        }
        return nullptr;
    }

    RecordingSink sink_;

  private:
    MessageLogSink* previousSink_ = nullptr;
};

TEST_F(PayloadDumpTest, FullReportListsHostFilePayloadAndDumpInThatOrder) {
    // The host file is added with an empty description, and the description list shows its path in
    // its place.
    const std::string hostFile = tree_.Folder("logs") + "/host.log";
    WriteWholeFile(hostFile, "host log\n");
    ProgErrorData data(1, 2, "a.src");
    data.AddFile(hostFile, "");
    // No flags are set on this object, yet the build writes both the payload document and a dump,
    // listed after the host file in that order.
    ASSERT_EQ(data.BuildPayloadFiles(), 1);

    EXPECT_EQ(data.GetFileList(), (std::vector<std::string>{hostFile, PayloadPath(), DumpPath()}));
    EXPECT_EQ(data.GetFileDescriptionList(),
              (std::vector<std::string>{hostFile, kPayloadDescription, kDumpDescription}));
    EXPECT_EQ(data.GetMdpFileName(), DumpPath());
    EXPECT_EQ(Mode(DumpPath()), 0600u);
    // A dump file begins with the MDMP signature.
    EXPECT_EQ(ReadWholeFile(DumpPath()).substr(0, 4), "MDMP");
    ExpectWellFormedXml(PayloadPath());
    EXPECT_TRUE(notifier_.messages.empty()) << "no dialog, whatever the dump lacks";

    const std::vector<ModuleTexts> modules = SavedModules();
    ASSERT_FALSE(modules.empty());
    const std::vector<std::string> names = {"FullPath",  "BaseAddress", "Size",
                                            "TimeStamp", "FileVersion", "ProductVersion"};
    for (const ModuleTexts& module : modules) {
        EXPECT_EQ(module.names, names);
        ASSERT_EQ(module.values.size(), 6u);
        // BaseAddress is 0x plus 16 uppercase hex digits, 18 characters in all.
        EXPECT_EQ(module.values[1].size(), 18u) << "the whole address: " << module.values[1];
        EXPECT_EQ(module.values[1].find_first_not_of("0123456789ABCDEF", 2), std::string::npos);
        EXPECT_EQ(module.values[2].substr(0, 2), "0x");
        // TimeStamp has 19 characters, in the form 1970-01-01T00:00:00 used below.
        EXPECT_EQ(module.values[3].size(), 19u);
    }
    EXPECT_EQ(modules[0].values[0], platform::HostExecutablePath()) << "the program comes first";
}

TEST_F(PayloadDumpTest, ModuleListWithoutDumpFlagDeletesTheDumpAtOnce) {
    ProgErrorData data(1, 2, "a.src");
    // The module list alone is asked for, without UD_FLAG_MEMORY_DUMP, so the dump written for it
    // is deleted and not listed.
    data.SetDataInitFlags(UD_FLAG_MODULE_LIST);
    ASSERT_EQ(data.BuildPayloadFiles(), 1);
    EXPECT_FALSE(std::filesystem::exists(DumpPath()));
    EXPECT_EQ(data.GetFileList(), std::vector<std::string>{PayloadPath()});
    EXPECT_FALSE(SavedModules().empty());
    // RemoveFiles returns 1 even though the dump is already gone.
    EXPECT_EQ(data.RemoveFiles(), 1);
}

TEST_F(PayloadDumpTest, DumpLeftOutOfTheListStaysUntilRemoveFiles) {
    UploadData data;
    int include = 0;
    // An include of 0 keeps the dump out of the file list, while UD_FLAG_MEMORY_DUMP still has it
    // written to disk.
    data.SetMemDump(include);
    data.SetDataInitFlags(UD_FLAG_MEMORY_DUMP | UD_FLAG_OS_INFO);
    ASSERT_EQ(data.BuildPayloadFiles(), 1);
    EXPECT_TRUE(std::filesystem::exists(DumpPath()));
    EXPECT_EQ(data.GetFileList(), std::vector<std::string>{PayloadPath()});
    // RemoveFiles deletes the unlisted dump together with the payload document.
    EXPECT_EQ(data.RemoveFiles(), 1);
    EXPECT_FALSE(std::filesystem::exists(DumpPath()));
    EXPECT_FALSE(std::filesystem::exists(PayloadPath()));
}

TEST_F(PayloadDumpTest, DumpOnlyReportOfAPlainObjectWritesNoPayloadDocument) {
    UploadData data;
    // A plain UploadData with only the dump flag writes the dump and no payload document.
    data.SetDataInitFlags(UD_FLAG_MEMORY_DUMP);
    ASSERT_EQ(data.BuildPayloadFiles(), 1);
    EXPECT_FALSE(std::filesystem::exists(PayloadPath()));
    EXPECT_EQ(data.GetFileList(), std::vector<std::string>{DumpPath()});
}

TEST_F(PayloadDumpTest, SecondBuildListsEveryModuleOnce) {
    ProgErrorData data(1, 2, "a.src");
    data.SetDataInitFlags(UD_FLAG_MODULE_LIST);
    ASSERT_EQ(data.BuildPayloadFiles(), 1);
    const std::size_t first = data.GetModuleList().size();
    // A second build on the same object gives a module list of the same size as the first.
    ASSERT_EQ(data.BuildPayloadFiles(), 1);
    EXPECT_EQ(data.GetModuleList().size(), first);
}

TEST_F(PayloadDumpTest, ModuleSwitchTurnedOffElsewhereLeavesTheListEmptyAndFailsTheReport) {
    // The switch is process-wide: the last object to set its flags decides.
    ProgErrorData data(1, 2, "a.src");
    data.SetDataInitFlags(UD_FLAG_MODULE_LIST);
    // A temporary object with flags 0 turns the process-wide module switch off after data turned
    // it on.
    UploadData().SetDataInitFlags(0);
    // The build then fails with 0 and leaves the module list empty, yet RemoveFiles still succeeds
    // and no dump remains.
    EXPECT_EQ(data.BuildPayloadFiles(), 0);
    EXPECT_TRUE(data.GetModuleList().empty());
    EXPECT_EQ(data.RemoveFiles(), 1);
    EXPECT_FALSE(std::filesystem::exists(DumpPath()));
}

TEST_F(PayloadDumpTest, ModulesWithoutBuildIdOrFileStillGetARecord) {
    // A library without a build ID, and a copy of it whose file is deleted once loaded.
    void* plain = dlopen(NVSE_PAYLOAD_NO_BUILD_ID_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(plain, nullptr) << dlerror();
    const std::string gone = tree_.Folder("gone") + "/libnvse_gone.so.7.8";
    // The copy is loaded and then its file is deleted, while the library stays loaded.
    std::filesystem::copy_file(NVSE_PAYLOAD_NO_BUILD_ID_MODULE, gone);
    void* vanished = dlopen(gone.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(vanished, nullptr) << dlerror();
    std::filesystem::remove(gone);

    ProgErrorData data(1, 2, "a.src");
    data.SetDataInitFlags(UD_FLAG_MODULE_LIST);
    // The build runs while both libraries are loaded. The results are checked only after dlclose,
    // so a failing ASSERT does not leave them open.
    const int built = data.BuildPayloadFiles();
    const std::vector<ModuleTexts> modules = SavedModules();
    dlclose(vanished);
    dlclose(plain);
    ASSERT_EQ(built, 1);

    // The record may hold either the canonical path or the path as given, so both are tried.
    const std::string plainPath =
        std::filesystem::canonical(NVSE_PAYLOAD_NO_BUILD_ID_MODULE).string();
    const ModuleTexts* withoutId = FindModule(modules, plainPath);
    if (withoutId == nullptr) {
        withoutId = FindModule(modules, NVSE_PAYLOAD_NO_BUILD_ID_MODULE);
    }
    ASSERT_NE(withoutId, nullptr) << plainPath;
    EXPECT_EQ(withoutId->values[4], "4.5.6.0");
    EXPECT_EQ(withoutId->values[5], "4.5.6.0");
    EXPECT_NE(withoutId->values[3], "1970-01-01T00:00:00");

    const ModuleTexts* withoutFile = FindModule(modules, gone);
    ASSERT_NE(withoutFile, nullptr) << gone;
    // The deleted file gets the epoch time.
    EXPECT_EQ(withoutFile->values[3], "1970-01-01T00:00:00") << "no file, no time";
}

TEST_F(PayloadDumpTest, DumpThatCannotBeWrittenIsLoggedNotShown) {
    tree_.Folder("run/NVSendError20");
    // A folder in place of MemDump.dmp makes the dump impossible to write.
    tree_.Folder("run/NVSendError20/MemDump.dmp");  // a folder where the dump would go
    UploadData data;
    data.SetDataInitFlags(UD_FLAG_MEMORY_DUMP);
    // The build still returns 1, and the failure goes to the log sink instead of a dialog.
    ASSERT_EQ(data.BuildPayloadFiles(), 1);
    EXPECT_TRUE(notifier_.messages.empty());
    ASSERT_FALSE(sink_.lines.empty());
    // rfind with position 0 checks that the last logged line begins with this text.
    EXPECT_EQ(sink_.lines.back().rfind("The memory dump could not be written:\n", 0), 0u)
        << sink_.lines.back();
}

TEST_F(PayloadDumpTest, ExceptionReportWritesItsDumpWithTheException) {
    // Code 0xC0000094 is expected as EXCEPTION_INT_DIVIDE_BY_ZERO, and dlopen's address places the
    // exception in a library.
    ExceptionRecord record{0xC0000094, 0, reinterpret_cast<void*>(&dlopen), 0, {}};
    ExceptionPointers pointers{&record, nullptr};
    UEErrorData data;
    data.SetExceptionPointers(&pointers);
    // With no flags set, the exception report writes a dump and lists the modules in the payload.
    ASSERT_EQ(data.BuildPayloadFiles(), 1);
    EXPECT_EQ(ReadWholeFile(DumpPath()).substr(0, 4), "MDMP");
    const std::string payload = ReadWholeFile(PayloadPath());
    EXPECT_NE(payload.find("<ExceptionDescription>EXCEPTION_INT_DIVIDE_BY_ZERO"),
              std::string::npos);
    EXPECT_NE(payload.find("<Modules><Module>"), std::string::npos);
}

}  // namespace
}  // namespace nvse::testing
