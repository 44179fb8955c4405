// The send flow as a host meets it: validation, the user's decision, the host callbacks, the
// clean-up and the exchange log, through the exported functions.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "NVSendError20/NVSendError20.h"
#include "support/exchange_environment.h"

namespace nvse::test {
namespace {

// One call of the installed send-error callback: the object it was given and its goingAhead value,
// 1 when the report goes ahead and 0 when it does not.
struct CallbackCall {
    UploadData* data;
    int goingAhead;
};
// The callback is a plain function pointer with no context argument, so its calls are collected in
// this global for the test to inspect.
std::vector<CallbackCall> g_calls;

void RecordCall(UploadData* data, int goingAhead) {
    g_calls.push_back({data, goingAhead});
}

class SendFlowTest : public ExchangeEnvironment {
  protected:
    // Runs the base set-up first, then empties g_calls and registers RecordCall once, so each test
    // starts with exactly one registration and no calls left over from an earlier test.
    void SetUp() override {
        ExchangeEnvironment::SetUp();
        g_calls.clear();
        InstallSendErrorCallback(&RecordCall);
    }
    void TearDown() override {
        // Removes one registration of RecordCall before the base tear-down; a test that adds a
        // second registration removes that one itself.
        UninstallSendErrorCallback(&RecordCall);
        ExchangeEnvironment::TearDown();
    }
};

TEST_F(SendFlowTest, InvalidObjectIsRefusedWithoutCallbackLogOrCleanUp) {
    std::filesystem::create_directories(TempFolder());
    const auto earlier = TempFolder() / "ReportHeader.xml";
    // An earlier report's header file is planted so the test can show that a refused send deletes
    // nothing.
    std::ofstream(earlier) << "<RPN/>";

    UploadData data;
    // With init flags 0x20, not the 0 the other tests use, UDSendDataReport refuses the object: it
    // returns 0 and does not ask, call back, log or clean up.
    data.SetDataInitFlags(0x20);
    EXPECT_EQ(UDSendDataReport(&data, 1, 0), 0);

    EXPECT_TRUE(g_calls.empty());
    EXPECT_TRUE(notifier_.questions.empty());
    EXPECT_EQ(ExchangeLog(), "");
    EXPECT_TRUE(std::filesystem::exists(earlier)) << "files of earlier reports stay";
}

TEST_F(SendFlowTest, PointersThatDoNotReachAnObjectGiveZeroAndShowNothing) {
    // Zero-filled static const storage the size of an object, so a write through the cast pointer
    // would hit read-only memory; together with null and the small address 16, each pointer must
    // give 0 without a crash.
    static const char kReadOnly[sizeof(UploadData)] = {};
    const std::vector<UploadData*> pointers = {
        nullptr, reinterpret_cast<UploadData*>(16),
        reinterpret_cast<UploadData*>(const_cast<char*>(kReadOnly))};
    for (UploadData* pointer : pointers) {
        EXPECT_EQ(UDSendDataReport(pointer, 1, 0), 0);
    }
    EXPECT_TRUE(g_calls.empty());
    EXPECT_TRUE(notifier_.messages.empty());
}

TEST_F(SendFlowTest, DeclinedWithoutDisplayTellsCallbacksZeroAndCleansUp) {
    UploadData data;
    data.SetDataInitFlags(0);
    EXPECT_EQ(UDSendDataReport(&data, 1, 0), 0);

    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].data, &data);
    EXPECT_EQ(g_calls[0].goingAhead, 0);
    ASSERT_EQ(notifier_.questions.size(), 1u) << "the send question, answered by the settings";
    ASSERT_NE(data.GetReportXmlString(), nullptr) << "the report was built before asking";
    EXPECT_FALSE(std::filesystem::exists(TempFolder() / "ReportHeader.xml"));
    EXPECT_NE(ExchangeLog().find(notifier_.questions[0]), std::string::npos)
        << "without a display the question is written to the exchange log";
}

TEST_F(SendFlowTest, SettingThatSaysSendLetsTheReportGoAhead) {
    WriteSettings("http://127.0.0.1:9/j/crashbin", "NonInteractiveSend=1\n");
    UploadData data;
    data.SetDataInitFlags(0);
    // Non-UI mode plus the NonInteractiveSend setting lets the report go ahead, so the callback
    // sees 1 even though the send returns 0.
    UDSetNonUIMode(&data, 1);

    // Nothing listens on the discard port, so the post itself fails.
    EXPECT_EQ(UDSendDataReport(&data, 1, 0), 0);

    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].goingAhead, 1);
    // Both the header and the archive are removed even after a failed post.
    EXPECT_FALSE(std::filesystem::exists(TempFolder() / "ReportHeader.xml"));
    EXPECT_FALSE(std::filesystem::exists(TempFolder() / "nvhost.zip"));
}

TEST_F(SendFlowTest, EveryRegistrationIsCalledOnceAndUninstallRemovesOne) {
    // With RecordCall installed twice, one UDSendReport call reaches it twice; after one uninstall
    // it is reached once.
    InstallSendErrorCallback(&RecordCall);  // now registered twice
    EXPECT_EQ(UDSendReport(0, 0, 0), 0);
    EXPECT_EQ(g_calls.size(), 2u);

    UninstallSendErrorCallback(&RecordCall);
    g_calls.clear();
    EXPECT_EQ(UDSendReport(0, 0, 0), 0);
    EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(SendFlowTest, ProductInformationIsRestoredAfterTheSend) {
    UDSetProdInfo("Norvik", "Sub", "7", "2", "/opt/norvik", "/var/norvik", 99);
    // A copy of the static product information, taken before a send that passes other product
    // values, to compare with field by field afterwards.
    const ProdInfo before = UploadData::m_ProdInfo;

    UDSendProgErrorWithProductInfo(1, 2, "a.src", "Other", nullptr, "9", "9", nullptr, nullptr);

    const ProdInfo& after = UploadData::m_ProdInfo;
    EXPECT_STREQ(after.GetProdName(), before.GetProdName());
    EXPECT_STREQ(after.GetSubProdName(), before.GetSubProdName());
    EXPECT_STREQ(after.GetProdVersion(), before.GetProdVersion());
    EXPECT_STREQ(after.GetProdRelease(), before.GetProdRelease());
    EXPECT_STREQ(after.GetProgDir(), before.GetProgDir());
    EXPECT_STREQ(after.GetDataDir(), before.GetDataDir());
    EXPECT_EQ(after.GetProdID(), 99u);
}

// What a send writes to stderr (fd 2) while it runs.
class StderrCapture {
  public:
    // Flushes stderr so text buffered before the redirect still goes to the old target, keeps a
    // duplicate of fd 2 in saved_, then points fd 2 at the truncated file and closes the extra
    // descriptor.
    explicit StderrCapture(const std::filesystem::path& file) : file_(file) {
        std::fflush(stderr);
        saved_ = ::dup(2);
        const int target = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(target, 2);
        ::close(target);
    }
    // Stop restores fd 2 even when the scope is left early, for instance by a failed ASSERT.
    ~StderrCapture() { Stop(); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Restores fd 2 only once, because saved_ is set to -1; it flushes first so nothing buffered
    // is lost, and every call returns the whole file.
    std::string Stop() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, 2);
            ::close(saved_);
            saved_ = -1;
        }
        std::ifstream in(file_);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

  private:
    std::filesystem::path file_;
    int saved_ = -1;
};

// Without a readable settings file the post goes to the built-in address: stderr and the log
// say which file was looked for and why the post failed.
TEST_F(SendFlowTest, UnreadableSettingsFileIsNamedWithTheCauseOfTheFailedPost) {
    const auto settings = root_ / "host" / "SendError.ini";
    struct Case {
        const char* name;
        void (*plant)(const std::filesystem::path& settings);
        const char* reason;  // null: the file is read, nothing is said about it
    };
    const Case cases[] = {
        {"missing", [](const auto& path) { std::filesystem::remove(path); },
         "No such file or directory"},
        {"a folder",
         [](const auto& path) {
             std::filesystem::remove(path);
             std::filesystem::create_directory(path);
         },
         "not a regular file"},
        {"readable",
         [](const auto& path) {
             std::filesystem::remove_all(path);
             std::ofstream(path) << "[CONFIG]\nSend2Url=http://reports.orvane.example/j\n";
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.plant(settings);
        // Removes the state folder so that nothing a previous case left there carries over into
        // this one.
        std::filesystem::remove_all(root_ / "state");
        UploadData data;
        data.SetDataInitFlags(0);
        // Starts the capture just before the send and stops it right after, so only what the send
        // writes is checked.
        StderrCapture capture(root_ / "stderr.txt");
        EXPECT_EQ(UDSendDataReport(&data, 0, 0), 0);
        const std::string said = capture.Stop();
        const std::string named = "The settings file " + settings.string() + " cannot be read";
        if (c.reason == nullptr) {
            EXPECT_EQ(said.find("The settings file"), std::string::npos) << said;
            EXPECT_EQ(ExchangeLog().find("The settings file"), std::string::npos);
            continue;
        }
        // For the missing case this expects "The settings file <path> cannot be read (No such file
        // or directory), so the built-in settings apply: ..." followed by the cause of the failed
        // post.
        const std::string line = named + " (" + c.reason +
                                 "), so the built-in settings apply: the report was posted to "
                                 "https://reports.orvane.example/j/crashbin and the post failed: ";
        EXPECT_NE(said.find(line), std::string::npos) << said;
        // The cause must contain a name-resolution error for the built-in host.
        EXPECT_NE(said.find("resolve host"), std::string::npos) << said;
        EXPECT_NE(ExchangeLog().find(line), std::string::npos) << ExchangeLog();
    }
}

TEST_F(SendFlowTest, RefusedTemporaryFolderFailsTheReportCleanly) {
    // The private folder is a link to somewhere else: nothing may be written through it.
    const auto elsewhere = root_ / "elsewhere";
    std::filesystem::create_directory(elsewhere);
    // Puts a directory link in place of the temporary folder, so anything written through it would
    // land in elsewhere.
    std::filesystem::create_directory_symlink(elsewhere, TempFolder());

    UploadData data;
    data.SetDataInitFlags(0);
    EXPECT_EQ(UDSendDataReport(&data, 0, 0), 0);

    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    // The refusal is shown to the user, and the callback is still called once, with 0.
    ASSERT_FALSE(notifier_.messages.empty());
    EXPECT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].goingAhead, 0);
}

}  // namespace
}  // namespace nvse::test
