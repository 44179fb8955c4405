// Whole sends through the exported functions as a user meets them: the real dialogs program on
// the offscreen platform, its autopilot pressing the buttons, and the real collector on
// 127.0.0.1. What the host gets back, what the collector stored, what the dialogs showed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "NVSendError20/NVSendError20.h"
#include "collector_process.h"
#include "common/dialog_protocol.h"
#include "support/exchange_environment.h"
#include "support/temp_folder.h"

namespace nvse::test {
namespace {

namespace protocol = common::dialog_protocol;

constexpr char kRetryQuestion[] = "Failed to send the report. Would you like to retry?";

// What the send callback was told, in order.
std::vector<int> g_callbackOutcomes;
void RecordOutcome(UploadData* /*data*/, int goingAhead) {
    g_callbackOutcomes.push_back(goingAhead);
}

// The host's idle callback: how often it ran and whether always on the host's thread.
struct IdleCount {
    int calls = 0;
    bool otherThread = false;
    std::thread::id host = std::this_thread::get_id();
};
void CountIdle(void* context) {
    auto* count = static_cast<IdleCount*>(context);
    ++count->calls;
    count->otherThread = count->otherThread || std::this_thread::get_id() != count->host;
}

// One autopilot step: its fields escaped and joined by TABs.
std::string Step(std::initializer_list<std::string_view> fields) {
    return protocol::EncodeLine(fields);
}

// Bytes that the payload archive cannot shrink.
std::string Incompressible(std::size_t size) {
    std::mt19937 engine(11);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(engine() & 0xFF);
    }
    return bytes;
}

// One line of an autopilot dump: object name, class, visible, text, format.
struct DumpedWidget {
    std::string name;
    std::string className;
    std::string text;
};

class DialogSendFlowTest : public ExchangeEnvironment {
  protected:
    void SetUp() override {
        ExchangeEnvironment::SetUp();
        // The send puts its own dialogs notifier in force only over the default one.
        SetNotifier(nullptr);
        SetEnv("QT_QPA_PLATFORM", "offscreen");
        SetEnv("NVSE_DIALOGS_PROGRAM", NVSE_DIALOGS_PROGRAM_PATH);
        SetEnv("NVSE_DIALOGS_AUTOPILOT_TIMEOUT_MS", "60000");
        data_.SetDataInitFlags(0);
        g_callbackOutcomes.clear();
        InstallSendErrorCallback(&RecordOutcome);
    }

    void TearDown() override {
        UninstallSendErrorCallback(&RecordOutcome);
        collector_.reset();
        ExchangeEnvironment::TearDown();
    }

    void StartCollector(const std::vector<std::string>& arguments = {}) {
        collector_ = std::make_unique<CollectorProcess>(
            std::filesystem::path(scratch_.Path()) / "data", arguments);
        WriteSettings(collector_->url(), "");
    }

    // Adds a host file of size bytes that the archive cannot shrink, so that the payload is big.
    bool AttachIncompressibleFile(std::size_t size) {
        const auto attachment = std::filesystem::path(scratch_.Path()) / "attachment.bin";
        WriteWholeFile(attachment, Incompressible(size));
        return UDAddFile(&data_, attachment.c_str(), "host file") == 1;
    }

    // The user's part, step by step.
    void ActAs(const std::vector<std::string>& steps) {
        std::string script;
        for (const std::string& step : steps) {
            script += step;
        }
        SetEnv("NVSE_DIALOGS_AUTOPILOT", script);
    }

    int SendAskingTheUser() { return UDSendDataReport(&data_, 1, 0); }

    // The stored report's dump, or nothing when the collector holds no report of that ID.
    // Stops the collector first so that its store is complete and closed.
    std::optional<std::string> StoredReport(int id = 1) {
        if (collector_) {
            collector_->Stop();
        }
        const CollectorRun run =
            RunCollector({"--data", (std::filesystem::path(scratch_.Path()) / "data").string(),
                          "--dump", std::to_string(id)});
        if (run.exitStatus != 0) {
            return std::nullopt;
        }
        return run.output;
    }

    std::filesystem::path DumpPath(const std::string& name) const {
        return std::filesystem::path(scratch_.Path()) / (name + ".dump");
    }

    // The widgets that a "dump" step wrote to the file, in order.
    std::vector<DumpedWidget> Dumped(const std::string& name) const {
        std::vector<DumpedWidget> widgets;
        std::ifstream in(DumpPath(name), std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            const auto fields = protocol::DecodeLine(line);
            if (fields && fields->size() >= 4) {
                widgets.push_back({(*fields)[0], (*fields)[1], (*fields)[3]});
            }
        }
        return widgets;
    }

    // The text the dumped widget called name showed ("" when it was not dumped).
    std::string DumpedText(const std::string& dump, const std::string& widget) const {
        for (const DumpedWidget& dumped : Dumped(dump)) {
            if (dumped.name == widget) {
                return dumped.text;
            }
        }
        return {};
    }

    void ExpectNothingLeftBehind() {
        EXPECT_TRUE(TempFiles().empty()) << ::testing::PrintToString(TempFiles());
    }

    test::TempFolder scratch_;
    std::unique_ptr<CollectorProcess> collector_;
    UploadData data_;
};

TEST_F(DialogSendFlowTest, SendPostsTheReportAndShowsTheThankYou) {
    StartCollector();
    ActAs({Step({"click", "firstButton"}), Step({"wait", "responseDialog"}),
           Step({"dump", DumpPath("response").string()}), Step({"click", "okButton"})});

    EXPECT_EQ(SendAskingTheUser(), 1);

    EXPECT_EQ(g_callbackOutcomes, std::vector<int>{1});
    EXPECT_EQ(DumpedText("response", "messageText"), "Thank you for submitting your report!");
    const auto stored = StoredReport();
    ASSERT_TRUE(stored) << "the collector holds the report";
    EXPECT_NE(stored->find("CustomerReportAddRq"), std::string::npos) << *stored;
    ExpectNothingLeftBehind();
}

// Qt's offscreen and minimal platforms show no window: a host run with them (as in CI) gets
// the answers of a display-less run instead of waiting on a dialog nobody can see, and no
// dialogs program is started. Only the autopilot's switch makes such a platform show dialogs.
TEST_F(DialogSendFlowTest, PlatformsWithoutWindowsCountAsNoDisplay) {
    StartCollector();
    const auto started = std::filesystem::path(scratch_.Path()) / "dialogs-started";
    const auto program = std::filesystem::path(scratch_.Path()) / "recording-dialogs";
    std::ofstream(program) << "#!/bin/sh\n: > '" << started.string() << "'\nexit 1\n";
    ::chmod(program.c_str(), 0755);
    SetEnv("NVSE_DIALOGS_PROGRAM", program.string());
    SetEnv("NVSE_DIALOGS_AUTOPILOT", std::nullopt);
    SetEnv("DISPLAY", ":0");
    for (const char* platform :
         {"offscreen", "minimal", "offscreen:fontengine=freetype", "minimal;xcb"}) {
        SetEnv("QT_QPA_PLATFORM", platform);
        SendAskingTheUser();  // returns: nothing waits for a user
        EXPECT_FALSE(std::filesystem::exists(started)) << platform;
    }
    // The same platform with the autopilot's switch: the dialogs program is asked for.
    SetEnv("QT_QPA_PLATFORM", "offscreen");
    ActAs({Step({"click", "firstButton"})});
    SendAskingTheUser();
    EXPECT_TRUE(std::filesystem::exists(started));
}

// A host with an idle callback gets its thread back while a dialog is open and while a
// transfer waits for the server (both clients), always on its own thread, and not after the send.
TEST_F(DialogSendFlowTest, IdleCallbackRunsWhileTheLibraryWaits) {
    StartCollector({"--delay-ms", "600"});
    IdleCount count;
    UDSetIdleCallback(&CountIdle, &count);

    // A user who reads the dialog for a while, then does not send.
    ActAs({Step({"wait", "reportMessageDialog"}), Step({"pause", "500"}),
           Step({"click", "secondButton"})});
    EXPECT_EQ(SendAskingTheUser(), 0);
    EXPECT_GT(count.calls, 0) << "while the dialog was open";
    count.calls = 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(count.calls, 0) << "after the send";

    // The server takes its time to answer; no dialog is shown.
    UDSetNonUIMode(&data_, 1);
    for (const char* session : {"InetSession=0\n", "InetSession=1\n"}) {
        WriteSettings(collector_->url(), session);
        count.calls = 0;
        EXPECT_EQ(UDSendDataReport(&data_, 0, 0), 1) << session;
        EXPECT_GT(count.calls, 0) << session << "while the transfer waited";
        count.calls = 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(count.calls, 0) << session << "after the send";
    }
    EXPECT_FALSE(count.otherThread);

    UDSetIdleCallback(nullptr, nullptr);
    count.calls = 0;
    EXPECT_EQ(UDSendDataReport(&data_, 0, 0), 1);
    EXPECT_EQ(count.calls, 0) << "a removed callback is not called";
}

TEST_F(DialogSendFlowTest, DontSendPostsNothingAndTellsTheCallbackNo) {
    StartCollector();
    ActAs({Step({"wait", "reportMessageDialog"}), Step({"dump", DumpPath("message").string()}),
           Step({"click", "secondButton"})});

    EXPECT_EQ(SendAskingTheUser(), 0);

    EXPECT_EQ(g_callbackOutcomes, std::vector<int>{0});
    EXPECT_EQ(DumpedText("message", "secondButton"), "&Don't Send");
    EXPECT_FALSE(StoredReport()) << "nothing was posted";
    EXPECT_TRUE(Records("Posting to URL:").empty());
    ExpectNothingLeftBehind();
}

TEST_F(DialogSendFlowTest, ViewReportShowsTheDetailsBeforeTheSend) {
    StartCollector();
    // What the user typed before "View report." is still there in the dialog that comes back,
    // and goes with the report when they send.
    ActAs({Step({"type", "emailText", "kept@example.org"}), Step({"click", "viewReportLink"}),
           Step({"wait", "detailsDialog"}), Step({"dump", DumpPath("details").string()}),
           Step({"click", "closeButton"}), Step({"wait", "reportMessageDialog"}),
           Step({"dump", DumpPath("again").string()}), Step({"click", "firstButton"}),
           Step({"click", "okButton"})});

    EXPECT_EQ(SendAskingTheUser(), 1);

    const auto details = Dumped("details");
    ASSERT_FALSE(details.empty()) << "the details dialog was shown";
    EXPECT_EQ(details.front().name, "detailsDialog");
    EXPECT_FALSE(DumpedText("details", "nameText").empty()) << "a report file is selected";
    EXPECT_FALSE(Dumped("again").empty()) << "the message dialog came back";
    EXPECT_EQ(g_callbackOutcomes, std::vector<int>{1});
    EXPECT_EQ(DumpedText("again", "emailText"), "kept@example.org") << "nothing typed is lost";
    const auto stored = StoredReport();
    ASSERT_TRUE(stored);
    EXPECT_NE(stored->find("kept@example.org"), std::string::npos) << *stored;
    ExpectNothingLeftBehind();
}

TEST_F(DialogSendFlowTest, TypedTextAndEmailArriveAsCustomFields) {
    StartCollector();
    const std::string steps = "Opened the file menu & pressed <Save>";
    const std::string email = "ada@example.org";
    ActAs({Step({"type", "additionalText", steps}), Step({"type", "emailText", email}),
           Step({"click", "firstButton"}), Step({"click", "okButton"})});

    ASSERT_EQ(SendAskingTheUser(), 1);

    const auto stored = StoredReport();
    ASSERT_TRUE(stored);
    const std::string additional =
        "<Name>Additional Text</Name><Value>Opened the file menu &amp; pressed "
        "&lt;Save&gt;</Value>";
    const std::string emailField = "<Name>Email</Name><Value>ada@example.org</Value>";
    EXPECT_NE(stored->find(additional), std::string::npos) << *stored;
    EXPECT_NE(stored->find(emailField), std::string::npos) << *stored;
    ExpectNothingLeftBehind();
}

TEST_F(DialogSendFlowTest, CancelDuringTheTransferEndsWithoutQuestionOrResponse) {
    // The answer to the report takes a while, and a large attachment makes the payload upload
    // long: Cancel is pressed while the transfer is under way.
    StartCollector({"--delay-ms", "3000"});
    ASSERT_TRUE(AttachIncompressibleFile(4 << 20));
    // A response dialog or a question after Cancel would be dumped and answered.
    ActAs({Step({"click", "firstButton"}), Step({"click", "cancelButton"}),
           Step({"wait", "okButton"}), Step({"dump", DumpPath("after").string()}),
           Step({"click", "okButton"})});
    SetEnv("NVSE_DIALOGS_AUTOPILOT_TIMEOUT_MS", "15000");

    EXPECT_EQ(SendAskingTheUser(), 0);

    EXPECT_TRUE(Dumped("after").empty()) << "no dialog after Cancel";
    EXPECT_EQ(ExchangeLog().find(kRetryQuestion), std::string::npos) << "no retry question";
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(scratch_.Path()) / "data" /
                                         "payloads" / "1.zip"));
    ExpectNothingLeftBehind();
}

TEST_F(DialogSendFlowTest, ProgressDialogFollowsTheTransfer) {
    // The answer to the report takes a while: the dialog is looked at in between, with the
    // report sent and the payload still to come.
    StartCollector({"--delay-ms", "2000"});
    ASSERT_TRUE(AttachIncompressibleFile(1 << 20));
    ActAs({Step({"click", "firstButton"}), Step({"wait", "progressDialog"}),
           Step({"wait-progress", "1"}), Step({"dump", DumpPath("progress").string()}),
           Step({"wait", "responseDialog"}), Step({"click", "okButton"})});

    EXPECT_EQ(SendAskingTheUser(), 1);

    EXPECT_EQ(DumpedText("progress", "progressDialog"), "Sending Data");
    const std::string position = DumpedText("progress", "progressBar");
    ASSERT_FALSE(position.empty());
    EXPECT_GT(std::stoull(position), 0u) << "the report's bytes are on the bar";
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(scratch_.Path()) / "data" /
                                        "payloads" / "1.zip"));
    ExpectNothingLeftBehind();
}

TEST_F(DialogSendFlowTest, ResponseDialogShowsTheServersDetails) {
    const std::string details = "Fixed in Norvik 7.1. Update from the vendor's site.";
    StartCollector({"--details", details});
    ActAs({Step({"click", "firstButton"}), Step({"wait", "responseDialog"}),
           Step({"dump", DumpPath("response").string()}), Step({"click", "okButton"})});

    EXPECT_EQ(SendAskingTheUser(), 1);

    EXPECT_EQ(DumpedText("response", "messageText"), details);
}

TEST_F(DialogSendFlowTest, ServerDownAsksToRetryAndNoEndsTheSend) {
    // The collector's address, with the collector gone.
    StartCollector();
    collector_->Stop();
    ActAs({Step({"click", "firstButton"}), Step({"wait", "messageBox"}),
           Step({"dump", DumpPath("question").string()}), Step({"click", "noButton"})});

    EXPECT_EQ(SendAskingTheUser(), 0);

    const auto question = Dumped("question");
    ASSERT_FALSE(question.empty()) << "the retry question was shown";
    bool asked = false;
    for (const DumpedWidget& widget : question) {
        asked = asked || widget.text == kRetryQuestion;
    }
    EXPECT_TRUE(asked) << ::testing::PrintToString(DumpedText("question", "messageBox"));
    const std::string product = UploadData::m_ProdInfo.GetProdName();
    EXPECT_EQ(DumpedText("question", "messageBox"),
              product.empty() ? std::string("nvhost") : product)
        << "questions carry the product's name as their title";
    EXPECT_EQ(g_callbackOutcomes, std::vector<int>{1});
    EXPECT_FALSE(StoredReport());
    ExpectNothingLeftBehind();
}

// --- a dialogs program that ends while its dialog is open --------------------------------------

TEST_F(DialogSendFlowTest, ProgramThatGivesUpMidDialogCountsAsDontSend) {
    StartCollector();
    // The autopilot waits for a widget that never comes and ends the program (exit code 3)
    // while the message dialog is open.
    ActAs({Step({"wait", "reportMessageDialog"}), Step({"wait", "noSuchWidget"})});
    SetEnv("NVSE_DIALOGS_AUTOPILOT_TIMEOUT_MS", "300");

    EXPECT_EQ(SendAskingTheUser(), 0);

    EXPECT_EQ(g_callbackOutcomes, std::vector<int>{0});
    EXPECT_FALSE(StoredReport());
    ExpectNothingLeftBehind();
}

TEST_F(DialogSendFlowTest, ProgramKilledMidDialogCountsAsDontSend) {
    StartCollector();
    // A stand-in program that runs the real one and kills it (SIGKILL) once the message
    // dialog is on screen, which the autopilot signals by dumping it.
    const auto marker = std::filesystem::path(scratch_.Path()) / "shown.dump";
    const auto wrapper = std::filesystem::path(scratch_.Path()) / "dying-dialogs";
    // (A job started with & reads /dev/null unless its input is handed over explicitly.)
    std::ofstream(wrapper) << "#!/bin/sh\n"
                           << "exec 3<&0\n"
                           << "\"" << NVSE_DIALOGS_PROGRAM_PATH << "\" \"$@\" <&3 3<&- &\n"
                           << "exec 3<&-\n"
                           << "child=$!\n"
                           << "n=0\n"
                           << "while [ ! -s '" << marker.string() << "' ] && [ $n -lt 1200 ]; do\n"
                           << "  sleep 0.05; n=$((n + 1))\n"
                           << "done\n"
                           << "kill -KILL \"$child\"\n"
                           << "exit 137\n";
    ::chmod(wrapper.c_str(), 0755);
    SetEnv("NVSE_DIALOGS_PROGRAM", wrapper.string());
    ActAs({Step({"wait", "reportMessageDialog"}), Step({"dump", marker.string()}),
           Step({"wait", "noSuchWidget"})});

    EXPECT_EQ(SendAskingTheUser(), 0);

    EXPECT_TRUE(std::filesystem::exists(marker)) << "the dialog was open when the program died";
    EXPECT_EQ(g_callbackOutcomes, std::vector<int>{0});
    EXPECT_FALSE(StoredReport());
    ExpectNothingLeftBehind();
}

}  // namespace
}  // namespace nvse::test
