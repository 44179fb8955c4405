// The library's dialog client driving the real nvsenderror-dialogs program, offscreen, with the
// program's autopilot acting as the user.
#include "ui/dialog_process.h"

#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <thread>

#include "dialog_test_support.h"
#include "platform/modules/module_path.h"

namespace nvse {
namespace {

namespace protocol = common::dialog_protocol;
using test::DumpEntry;
using test::FindEntry;
using test::ReadDump;
using test::ReadLines;
using test::TempFolder;
using test::WaitForFile;
using test::WriteFile;
using test::WriteRecorder;
using Step = std::vector<std::string>;
using Args = std::vector<std::string>;

// The three bytes the dumps show in place of each invalid or control byte.
constexpr const char* kReplacement = "\xEF\xBF\xBD";

// Each test gets a fresh temp folder, a bin folder put first on PATH, and one dump file that every
// Dump step appends to.
class DialogProgramTest : public ::testing::Test {
  protected:
    void TearDown() override {
        // Tests that kill the program or never start it clear expectCleanExit_. Every other test
        // must leave the program ending with status 0.
        if (!expectCleanExit_) {
            return;
        }
        const auto status = dialogs_.Stop();
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
            << "the dialogs program did not end cleanly (status " << *status << ")";
    }

    std::vector<std::string> Environment(const std::vector<Step>& steps) const {
        // Each step becomes one protocol line; the autopilot splits the script at LF again.
        std::string script;
        for (const auto& step : steps) {
            script += protocol::EncodeLine(step);
        }
        // Home, the XDG folders and PATH point into the temp folder, so the desktop settings and
        // opener the program sees are the test's own. QT_QPA_PLATFORM=offscreen is required for
        // the autopilot to act at all.
        return {
            "QT_QPA_PLATFORM=offscreen",
            "HOME=" + temp_.Folder("home"),
            "XDG_RUNTIME_DIR=" + temp_.Folder("runtime"),
            "XDG_DATA_HOME=" + temp_.Folder("data-home"),
            "XDG_DATA_DIRS=" + temp_.Folder("data-dir"),
            "XDG_CONFIG_HOME=" + temp_.Folder("config"),
            "XDG_CONFIG_DIRS=" + temp_.Folder("config-dirs"),
            "XDG_CURRENT_DESKTOP=X-Generic",
            "PATH=" + bin_ + ":/usr/bin:/bin",
            "NVSE_DIALOGS_AUTOPILOT=" + script,
        };
    }

    void Launch(const std::vector<Step>& steps, const std::string& productName = {}) {
        DialogLaunch launch;
        launch.program = NVSE_DIALOGS_PROGRAM_PATH;
        launch.environment = Environment(steps);
        launch.productName = productName;
        std::string why;
        // An ASSERT inside this helper returns only from the helper; the calling test goes on
        // after a failed start.
        ASSERT_TRUE(dialogs_.Start(launch, &why)) << why;
    }

    // The desktop's opener: records what it is asked to open.
    void InstallOpener(int exitCode = 0) {
        // Writes a recorder named xdg-open into bin_, which is first on PATH. The recorder ends
        // with exitCode, and a nonzero code makes the open fail.
        WriteRecorder(bin_ + "/xdg-open", openerRecord_, exitCode);
    }

    Step Dump() const { return {"dump", dump_}; }
    // Returns every entry written by every Dump step so far, in order.
    std::vector<DumpEntry> Dumped() const { return ReadDump(dump_); }

    TempFolder temp_;
    // Member initialisers run in declaration order, so temp_ must stay declared before the paths
    // built from it.
    std::string bin_ = temp_.Folder("bin");
    std::string dump_ = temp_ / "dump";
    std::string openerRecord_ = temp_ / "opener-args";
    // Declared after temp_, so it is destroyed before the folder it uses.
    DialogProcess dialogs_;
    bool expectCleanExit_ = true;
};

// Builds a request with the given name and dialog type; all other fields keep their defaults.
ReportDialogRequest Report(std::string name, int type = 2) {
    ReportDialogRequest request;
    request.applicationName = std::move(name);
    request.dialogType = type;
    return request;
}

TEST_F(DialogProgramTest, SendReturnsTheTypedTexts) {
    // Markup, RTF-like braces, a newline typed as Return and non-ASCII text must all come back
    // byte for byte.
    const std::string additional = "I clicked <b>Save</b>\nthen {\\rtf1 it} froze. Grüße ✓";
    Launch({{"type", "emailText", "user@example.com"},
            {"type", "additionalText", additional},
            {"click", "firstButton"}});
    const auto answer = dialogs_.RunReportDialog(Report("Norvik"));
    ASSERT_TRUE(answer.has_value());
    // firstButton answers 1.
    EXPECT_EQ(answer->result, 1);
    EXPECT_EQ(answer->additionalText, additional);
    EXPECT_EQ(answer->emailText, "user@example.com");
}

// The names that once hung the dialog in the program, among others: each is answered at once.
TEST_F(DialogProgramTest, ReportDialogAnswersSendForEveryProductName) {
    const std::vector<std::string> names{"Norvik Sketchpad",
                                         "Norvik Demo",
                                         "N",
                                         std::string(60, 'W'),
                                         std::string(128, 'i'),
                                         "Norvik Sketchpad Studio Professional Edition 2026"};
    // One click per dialog: the same program answers every request in turn, and each request
    // consumes the next step.
    std::vector<Step> steps;
    for (std::size_t i = 0; i < names.size(); ++i) {
        steps.push_back({"click", "firstButton"});
    }
    Launch(steps);
    for (const auto& name : names) {
        const auto answer = dialogs_.RunReportDialog(Report(name, 3));
        ASSERT_TRUE(answer.has_value()) << name;
        EXPECT_EQ(answer->result, 1) << name;
    }
}

TEST_F(DialogProgramTest, EveryWayOutExceptSendIsDontSendAndDropsTheTexts) {
    // Each way out runs in a fresh program, started and stopped inside the loop. The email typed
    // before it must not be returned.
    const std::vector<Step> endings[] = {
        {{"click", "secondButton"}},
        {{"key", "reportMessageDialog", "Escape"}},
        {{"close"}},
    };
    for (const auto& ending : endings) {
        std::vector<Step> steps{{"type", "emailText", "user@example.com"}};
        steps.insert(steps.end(), ending.begin(), ending.end());
        Launch(steps);
        const auto answer = dialogs_.RunReportDialog(Report("Norvik"));
        ASSERT_TRUE(answer.has_value()) << ending[0][0];
        EXPECT_EQ(answer->result, 2) << ending[0][0];
        EXPECT_EQ(answer->emailText, "") << ending[0][0];
        const auto status = dialogs_.Stop();
        // Stopping between iterations lets the next Launch start a new program.
        EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    }
}

TEST_F(DialogProgramTest, ViewReportThenSend) {
    const std::string listed = temp_ / "Report.xml";
    WriteFile(listed, "<report/>");
    // The script runs across three requests. The link ends the first dialog, and the wait holds
    // until RunDetailsDialog shows the details dialog. The remaining steps answer the second
    // report dialog.
    Launch({{"type", "emailText", "lost@example.com"},
            {"click", "viewReportLink"},
            {"wait", "detailsDialog"},
            Dump(),
            {"click", "closeButton"},
            {"type", "additionalText", "second try"},
            {"click", "firstButton"}});

    const auto first = dialogs_.RunReportDialog(Report("Norvik"));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->result, 3);
    EXPECT_EQ(first->emailText, "");  // View report answers no texts...
    // The details dialog lists one file with its description; closeButton ends it.
    ASSERT_TRUE(dialogs_.RunDetailsDialog(0, "Norvik", {{listed, "The payload"}}));
    const auto second = dialogs_.RunReportDialog(Report("Norvik"));
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->result, 1);
    EXPECT_EQ(second->additionalText, "second try");
    EXPECT_EQ(second->emailText, "lost@example.com");  // ...but the next dialog shows them again

    // The dump was taken inside the details dialog. Its title is the product name, and the preview
    // shows the listed file's content.
    const auto dumped = Dumped();
    EXPECT_EQ(FindEntry(dumped, "detailsDialog").text, "Norvik");
    EXPECT_EQ(FindEntry(dumped, "nameText").text, listed);
    EXPECT_EQ(FindEntry(dumped, "descriptionText").text, "The payload");
    EXPECT_EQ(FindEntry(dumped, "preview").text, "<report/>");
}

TEST_F(DialogProgramTest, ReportDialogShowsItsTextsLiterally) {
    // Markup, RTF, an entity and a printf directive in the name must reach every text unchanged.
    const std::string name = "<b>Nor</b>vik {\\rtf1\\b x} &amp; 100%s";
    Launch({Dump(), {"click", "secondButton"}});
    ReportDialogRequest request = Report(name, 3);
    request.codeText = "01234 56789";
    request.parentWindow = 4242;  // a host window id; offscreen has no windows to attach to
    ASSERT_TRUE(dialogs_.RunReportDialog(request).has_value());

    const auto dumped = Dumped();
    // The title is the name followed by " - Unrecoverable Error". The message joins its sentences
    // without a space.
    EXPECT_EQ(FindEntry(dumped, "reportMessageDialog").text, name + " - Unrecoverable Error");
    EXPECT_EQ(FindEntry(dumped, "messageText").text,
              "We apologize for the inconvenience.Please help the " + name +
                  " team eliminate this issue by providing us with the following information.");
    EXPECT_EQ(FindEntry(dumped, "codeText").text, "01234 56789");
    EXPECT_TRUE(FindEntry(dumped, "codeLabel").visible);
    // No dumped widget may interpret markup.
    for (const auto& entry : dumped) {
        EXPECT_NE(entry.format, "rich") << entry.name << " would read markup";
    }
}

TEST_F(DialogProgramTest, InvalidUtf8AndControlBytesArriveAsReplacementCharacters) {
    Launch({Dump(), {"click", "okButton"}});
    // Adding '\0' to the std::string keeps the NUL inside the text, where a C string would end.
    const std::string text = std::string("bad \xff\xfe bytes, bell \x07, nul ") + '\0' + " end";
    ASSERT_EQ(dialogs_.ShowMessageBox(0, "\xc3\x28", text, MessageBoxIcon::kError,
                                      MessageBoxButtons::kOk),
              MessageBoxAnswer::kOk);
    const auto dumped = Dumped();
    // The title's bad byte is replaced and the following '(' is kept.
    EXPECT_EQ(FindEntry(dumped, "messageBox").text, std::string(kReplacement) + "(");
    const std::string shown = FindEntry(dumped, "qt_msgbox_label").text;
    // The prefix is 10 bytes: "bad " is 4, and each of the two bad bytes becomes 3. "end" must
    // still arrive after the NUL.
    EXPECT_EQ(shown.substr(0, 10), std::string("bad ") + kReplacement + kReplacement);
    EXPECT_NE(shown.find("end"), std::string::npos);
}

// Windows that come without a title carry the host product's name, which the library gives
// the program when it starts it; a title that is given stays.
TEST_F(DialogProgramTest, WindowsWithoutATitleCarryTheProductName) {
    // A dump before each answer records the three windows in order: two message boxes and a
    // response dialog, all requested with an empty title.
    Launch({Dump(),
            {"click", "okButton"},
            Dump(),
            {"click", "yesButton"},
            Dump(),
            {"click", "okButton"}},
           "Norvik Sketchpad");
    EXPECT_EQ(
        dialogs_.ShowMessageBox(0, "", "Com Error", MessageBoxIcon::kError, MessageBoxButtons::kOk),
        MessageBoxAnswer::kOk);
    EXPECT_EQ(dialogs_.ShowMessageBox(0, "", "Retry?", MessageBoxIcon::kQuestion,
                                      MessageBoxButtons::kYesNo),
              MessageBoxAnswer::kYes);
    EXPECT_EQ(dialogs_.RunResponseDialog(0, "", "Thank you.", 2), 1);
    std::vector<std::string> titles;
    for (const auto& entry : Dumped()) {
        if (entry.className == "window") {
            titles.push_back(entry.text);
        }
    }
    // Only the window lines of the dump are kept, one per window.
    EXPECT_EQ(titles, (Args{"Norvik Sketchpad", "Norvik Sketchpad", "Norvik Sketchpad"}));
}

TEST_F(DialogProgramTest, MessageBoxesAnswerWithTheButtonChosen) {
    // Each case is one message box; its script waits for the box, dumps it and then performs the
    // action.
    const struct {
        const char* title;
        const char* text;
        MessageBoxIcon icon;
        MessageBoxButtons buttons;
        Step action;
        MessageBoxAnswer expected;
    } cases[] = {
        {"",
         "Com Error",
         MessageBoxIcon::kError,
         MessageBoxButtons::kOk,
         {"click", "okButton"},
         MessageBoxAnswer::kOk},
        {"Norvik",
         "Failed to send the report. Would you like to retry?",
         MessageBoxIcon::kQuestion,
         MessageBoxButtons::kYesNo,
         {"click", "yesButton"},
         MessageBoxAnswer::kYes},
        {"Norvik",
         "Failed to send the report. Would you like to retry?",
         MessageBoxIcon::kQuestion,
         MessageBoxButtons::kYesNo,
         {"click", "noButton"},
         MessageBoxAnswer::kNo},
        {"Norvik",
         "Failed to send the report. Would you like to retry?",
         MessageBoxIcon::kQuestion,
         MessageBoxButtons::kYesNo,
         {"key", "messageBox", "Escape"},
         MessageBoxAnswer::kNo},
        {"",
         "Error opening file '/tmp/x/host.zip'.\n\n\"Src\\\\UploadDataHandler\" (391)",
         MessageBoxIcon::kError,
         MessageBoxButtons::kOk,
         {"key", "messageBox", "Return"},
         MessageBoxAnswer::kOk},
        {"",
         "<i>markup</i> stays <a href='x'>as written</a>",
         MessageBoxIcon::kWarning,
         MessageBoxButtons::kOk,
         {"click", "okButton"},
         MessageBoxAnswer::kOk},
        {"",
         "Note",
         MessageBoxIcon::kInformation,
         MessageBoxButtons::kOk,
         {"close"},
         MessageBoxAnswer::kOk},
    };
    // Three steps per case, so the order of the boxes in the dump matches cases. Escape on a
    // Yes/No box answers No, and closing an OK box answers OK.
    std::vector<Step> steps;
    for (const auto& c : cases) {
        steps.push_back({"wait", "messageBox"});
        steps.push_back(Dump());
        steps.push_back(c.action);
    }
    Launch(steps);
    for (const auto& c : cases) {
        EXPECT_EQ(dialogs_.ShowMessageBox(0, c.title, c.text, c.icon, c.buttons), c.expected)
            << c.text;
    }
    std::vector<DumpEntry> boxes;
    for (const auto& entry : Dumped()) {
        if (entry.name == "qt_msgbox_label") {
            boxes.push_back(entry);
        }
    }
    // qt_msgbox_label is the text label inside each box. One per case must have been dumped and
    // shown plain, so markup and backslashes stay as written.
    ASSERT_EQ(boxes.size(), std::size(cases));
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_EQ(boxes[i].text, cases[i].text);
        EXPECT_EQ(boxes[i].format, "plain");
    }
}

TEST_F(DialogProgramTest, ProxyCredentialsOkAndCancel) {
    // The first dialog is accepted with a password containing non-ASCII bytes. The second types a
    // name but is cancelled.
    Launch({{"type", "userName", "jane"},
            {"type", "password", "s3cret\xc3\xa9"},
            Dump(),
            {"click", "okButton"},
            {"type", "userName", "dropped"},
            {"click", "cancelButton"}});
    const auto given = dialogs_.AskProxyCredentials(0, "proxy.example.com:3128");
    ASSERT_TRUE(given.has_value());
    EXPECT_TRUE(given->accepted);
    EXPECT_EQ(given->userName, "jane");
    EXPECT_EQ(given->password, "s3cret\xc3\xa9");
    const auto refused = dialogs_.AskProxyCredentials(0, "proxy.example.com:3128");
    ASSERT_TRUE(refused.has_value());
    EXPECT_FALSE(refused->accepted);
    // Cancel returns no user name, even though one was typed.
    EXPECT_EQ(refused->userName, "");
    const auto dumped = Dumped();
    EXPECT_EQ(FindEntry(dumped, "userName").text, "jane");
    EXPECT_EQ(FindEntry(dumped, "password").text, "");  // never written anywhere by the program
}

TEST_F(DialogProgramTest, DetailsPreviewFollowsTheByteRules) {
    const std::string control = temp_ / "control.bin";
    // The file holds AB, all 32 control bytes, C, then DEL and two bytes above 0x7f. Each of those
    // 35 bytes becomes '.', giving "AB", 32 dots, "C...".
    std::string bytes = "AB";
    for (int b = 0; b < 0x20; ++b) {
        bytes += static_cast<char>(b);
    }
    bytes += "C\x7f\x80\xff";
    WriteFile(control, bytes);
    const std::string big = temp_ / "big.txt";
    // 100 KiB of text, more than the preview shows.
    WriteFile(big, std::string(100 * 1024, 'x'));
    // This file is never written, so its preview is empty.
    const std::string missing = temp_ / "missing.txt";
    InstallOpener();

    // The first dump shows row 0's preview, so the list opens with its first file selected. Rows 1
    // and 2 are selected next, and a double click on row 0 opens that file through the opener.
    Launch({Dump(),
            {"select", "fileList", "1"},
            Dump(),
            {"select", "fileList", "2"},
            Dump(),
            {"dblclick", "fileList", "0"},
            {"click", "closeButton"}});
    ASSERT_TRUE(dialogs_.RunDetailsDialog(
        0, "", {{control, "control bytes"}, {big, "big"}, {missing, "gone"}}));

    std::vector<std::string> previews;
    for (const auto& entry : Dumped()) {
        if (entry.name == "preview") {
            previews.push_back(entry.text);
        }
    }
    ASSERT_EQ(previews.size(), 3u);
    EXPECT_EQ(previews[0], "AB" + std::string(32, '.') + "C...");
    // 33792 is 33 × 1024.
    EXPECT_EQ(previews[1].size(), 33792u);  // the block that passes 32768 characters is the last
    EXPECT_EQ(previews[2], "");
    // With no product name given, the dialog keeps its default title.
    EXPECT_EQ(FindEntry(Dumped(), "detailsDialog").text, "View Error Report");
    // The opener runs separately, so the test waits for its record before reading it.
    ASSERT_TRUE(WaitForFile(openerRecord_));
    EXPECT_EQ(ReadLines(openerRecord_), Args{control});
}

TEST_F(DialogProgramTest, CancelDuringProgressIsSeenByALaterPosition) {
    // The autopilot clicks Cancel only after the dialog has shown 3 positions, so at least 3 are
    // sent before one returns true.
    Launch({{"wait-progress", "3"}, {"click", "cancelButton"}});
    ASSERT_TRUE(dialogs_.OpenProgress(0, 1000));
    std::uint64_t position = 0;
    bool cancelled = false;
    // Positions go out 2 ms apart until one reports Cancel, or until 1000 have been sent.
    while (!cancelled && position < 1000) {
        cancelled = dialogs_.SetProgressPosition(++position);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(cancelled);
    EXPECT_GE(position, 3u);
    EXPECT_TRUE(dialogs_.SetProgressPosition(position + 1));  // it stays cancelled
    EXPECT_TRUE(dialogs_.ProgressCancelled());
    EXPECT_TRUE(dialogs_.CloseProgress());
    // A new progress dialog starts without Cancel.
    ASSERT_TRUE(dialogs_.OpenProgress(0, 10));
    EXPECT_FALSE(dialogs_.SetProgressPosition(1));
    EXPECT_TRUE(dialogs_.CloseProgress());
}

// Positions closer together than the bar can show are not sent; Cancel is still seen by the
// very next one.
TEST_F(DialogProgramTest, CancelIsSeenBetweenThePositionsThatAreSent) {
    Launch({{"wait-progress", "1"}, {"click", "cancelButton"}, Dump()});
    ASSERT_TRUE(dialogs_.OpenProgress(0, 1000000));
    EXPECT_FALSE(dialogs_.SetProgressPosition(1));
    // Waiting for the dump, which is taken after the click, makes sure Cancel was pressed before
    // position 2 is sent.
    ASSERT_TRUE(WaitForFile(dump_));  // written after the click
    EXPECT_TRUE(dialogs_.SetProgressPosition(2));
    EXPECT_TRUE(dialogs_.CloseProgress());
}

TEST_F(DialogProgramTest, PositionsNeverWaitForTheProgram) {
    Launch({});
    ASSERT_TRUE(dialogs_.OpenProgress(0, 5000));
    // While stopped by SIGSTOP, the program reads nothing. All 2000 positions must still return at
    // once, none reporting Cancel.
    ASSERT_EQ(::kill(dialogs_.Pid(), SIGSTOP), 0);  // a program that answers nothing at all
    for (std::uint64_t position = 1; position <= 2000; ++position) {
        EXPECT_FALSE(dialogs_.SetProgressPosition(position));
    }
    // The program is continued before CloseProgress, which needs an answer.
    ASSERT_EQ(::kill(dialogs_.Pid(), SIGCONT), 0);
    EXPECT_TRUE(dialogs_.CloseProgress());
}

TEST_F(DialogProgramTest, PositionsAboveTheRangeLeaveTheBar) {
    // wait-progress 2 holds the dump until two positions have been shown.
    Launch({{"wait-progress", "2"}, Dump()});
    ASSERT_TRUE(dialogs_.OpenProgress(0, 100));
    EXPECT_FALSE(dialogs_.SetProgressPosition(40));
    EXPECT_FALSE(dialogs_.SetProgressPosition(150));
    EXPECT_FALSE(dialogs_.SetProgressPosition(60));
    ASSERT_TRUE(WaitForFile(dump_));
    EXPECT_TRUE(dialogs_.CloseProgress());
    const auto dumped = Dumped();
    EXPECT_EQ(FindEntry(dumped, "progressDialog").text, "Sending Data");
    // The bar ends at 60; 150, above the range of 100, did not stay on it.
    EXPECT_EQ(FindEntry(dumped, "progressBar").text, "60");
}

TEST_F(DialogProgramTest, ResponseLinkClosesTheDialogOnlyForErrorReports) {
    InstallOpener();
    const std::string address = "http://example.com/fix?id=7&lang=en";
    const std::string message = "Thank you. See " + address + " for a fix.";
    // Two link clicks, one per response dialog. The dump and the OK click belong to the second
    // dialog, which the link does not close.
    Launch({{"click", "link"}, {"click", "link"}, Dump(), {"click", "okButton"}});

    // With type 2, the link opens the address and ends the dialog with 1.
    EXPECT_EQ(dialogs_.RunResponseDialog(0, "Norvik", message, 2), 1);  // closed by the link
    ASSERT_TRUE(WaitForFile(openerRecord_));
    EXPECT_EQ(ReadLines(openerRecord_), Args{address});

    // Removed so the next WaitForFile sees only the second dialog's record.
    std::filesystem::remove(openerRecord_);
    // With type 4, the link opens the address but the dialog stays until OK, which also answers 1.
    EXPECT_EQ(dialogs_.RunResponseDialog(0, "Norvik", message, 4), 1);
    ASSERT_TRUE(WaitForFile(openerRecord_));
    EXPECT_EQ(ReadLines(openerRecord_), Args{address});
    const auto dumped = Dumped();  // taken after the link click: the dialog was still there
    EXPECT_TRUE(FindEntry(dumped, "responseDialog").visible);
    EXPECT_EQ(FindEntry(dumped, "link").text, address);
    EXPECT_TRUE(FindEntry(dumped, "linkPrompt").visible);
    EXPECT_EQ(FindEntry(dumped, "messageText").text, message);
}

TEST_F(DialogProgramTest, ResponseThatIsOnlyAnAddressOpensAtOnce) {
    InstallOpener();
    Launch({});
    EXPECT_EQ(dialogs_.RunResponseDialog(0, "Norvik", "www.example.com/solution", 2), 2);
    ASSERT_TRUE(WaitForFile(openerRecord_));
    EXPECT_EQ(ReadLines(openerRecord_), Args{"http://www.example.com/solution"});
}

TEST_F(DialogProgramTest, ResponseAddressThatCannotBeOpenedIsReported) {
    InstallOpener(3);  // fails, and nothing is registered to fall back to
    Launch({{"wait", "messageBox"}, Dump(), {"click", "okButton"}});
    // The opener's failure shows a message box, and the response still answers 2.
    EXPECT_EQ(dialogs_.RunResponseDialog(0, "Norvik", "http://example.com/x", 2), 2);
    EXPECT_EQ(FindEntry(Dumped(), "qt_msgbox_label").text, "Couldn't open URL");
}

// A link that closes the dialog (an error report's) does not wait for the browser; when the
// desktop then cannot open the address, the user is still told, in a box with the dialog's title.
TEST_F(DialogProgramTest, FailedLinkOfAClosedDialogIsStillReported) {
    InstallOpener(3);
    Launch({{"click", "link"}, {"wait", "messageBox"}, Dump(), {"click", "okButton"}});
    // The link ends the dialog with 1 before the opener has failed; the notice box comes
    // afterwards.
    EXPECT_EQ(dialogs_.RunResponseDialog(0, "Norvik", "See http://example.com/x", 2), 1);
    std::string notice;
    // Polls the dump up to 600 times, 50 ms apart, 30 s in all, because the box appears after the
    // call has returned.
    for (int look = 0; look < 600 && notice.empty(); ++look) {
        for (const auto& entry : Dumped()) {
            if (entry.name == "qt_msgbox_label") {
                notice = entry.text;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(notice, "Couldn't open URL");
    // The box carries the response dialog's title.
    EXPECT_EQ(FindEntry(Dumped(), "messageBox").text, "Norvik");
}

TEST_F(DialogProgramTest, HelpLinkOpensTheHelpFileOrSaysItIsNotFound) {
    InstallOpener();
    // The folder name contains a space; the opener must receive the path whole.
    const std::string help = temp_ / "host dir/err_rep.chm";
    Launch({{"click", "helpLink"}, {"click", "secondButton"}});
    ReportDialogRequest request = Report("Norvik");
    request.helpFilePath = help;
    EXPECT_EQ(dialogs_.RunReportDialog(request)->result, 2);
    ASSERT_TRUE(WaitForFile(openerRecord_));
    EXPECT_EQ(ReadLines(openerRecord_), Args{help});
    // Stopped so the second part starts a fresh program with the failing opener.
    dialogs_.Stop();

    InstallOpener(2);
    // F1 opens help as the link does. With the opener failing, a box says so, and the report
    // dialog stays open for firstButton.
    Launch({{"key", "reportMessageDialog", "F1"},
            {"wait", "messageBox"},
            Dump(),
            {"click", "okButton"},
            {"click", "firstButton"}});
    EXPECT_EQ(dialogs_.RunReportDialog(request)->result, 1);  // the dialog stayed open
    const auto dumped = Dumped();
    EXPECT_EQ(FindEntry(dumped, "qt_msgbox_label").text, "Help File not found");
    // The box's title is the product name followed by " - Error".
    EXPECT_EQ(FindEntry(dumped, "messageBox").text, "Norvik - Error");
}

TEST_F(DialogProgramTest, ProgramKilledMidDialogGivesNoAnswer) {
    expectCleanExit_ = false;
    Launch({Dump()});
    // The dump file appears once the dialog is up; only then is the program killed, mid-dialog.
    std::thread killer([this] {
        if (WaitForFile(dump_)) {
            ::kill(dialogs_.Pid(), SIGKILL);
        }
    });
    const auto answer = dialogs_.RunReportDialog(Report("Norvik"));
    killer.join();
    EXPECT_FALSE(answer.has_value());
    EXPECT_FALSE(dialogs_.IsRunning());
    // After the program has died, further calls fail at once.
    EXPECT_FALSE(dialogs_.ShowMessageBox(0, "", "Com Error", MessageBoxIcon::kError,
                                         MessageBoxButtons::kOk));
    EXPECT_FALSE(dialogs_.OpenProgress(0, 10));
    const auto status = dialogs_.Stop();
    ASSERT_TRUE(status.has_value());
    // Stop still reaps the program and reports it killed by SIGKILL.
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL);
}

TEST_F(DialogProgramTest, ProgramEndsWhenItsInputClosesEvenMidDialog) {
    Launch({Dump()});
    // The request goes out without waiting for an answer, so the dialog is still open when Stop
    // runs.
    ASSERT_TRUE(dialogs_.SendRequest({"report", "0", "Norvik", "", "2", "0", ""}));
    ASSERT_TRUE(WaitForFile(dump_));
    const auto status = dialogs_.Stop();
    ASSERT_TRUE(status.has_value());
    // Status 0 shows the program left the open dialog when its input closed.
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

TEST_F(DialogProgramTest, MalformedRequestsAreRefusedAndTheProgramGoesOn) {
    // Only the last request is valid and shows a box; the single click answers it.
    Launch({{"click", "okButton"}});
    // An unknown dialog, a non-number where a number is due and an unknown icon name each get no
    // answer.
    EXPECT_FALSE(dialogs_.Call({"no-such-dialog", "0"}).has_value());
    EXPECT_FALSE(dialogs_.Call({"report", "not-a-number", "Norvik", "", "2", "0", ""}).has_value());
    EXPECT_FALSE(dialogs_.Call({"message", "0", "", "text", "no-such-icon", "ok"}).has_value());
    EXPECT_EQ(dialogs_.ShowMessageBox(0, "", "still here", MessageBoxIcon::kInformation,
                                      MessageBoxButtons::kOk),
              MessageBoxAnswer::kOk);
}

TEST_F(DialogProgramTest, StartFailsWithoutAProgramOrADisplay) {
    expectCleanExit_ = false;
    std::string why;
    // A missing program fails with a reason in why. /bin/false starts but ends without answering.
    EXPECT_FALSE(dialogs_.Start({temp_ / "nothing-here", {}, 5000, {}}, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(dialogs_.Start({"/bin/false", {}, 5000, {}}, &why));

    // The same environment plus an xcb platform and no display of either kind, so the program
    // cannot open its window and Start must fail.
    DialogLaunch noDisplay{NVSE_DIALOGS_PROGRAM_PATH, Environment({}), 60000, {}};
    noDisplay.environment.push_back("QT_QPA_PLATFORM=xcb");
    noDisplay.environment.push_back("DISPLAY=");
    noDisplay.environment.push_back("WAYLAND_DISPLAY=");
    EXPECT_FALSE(dialogs_.Start(noDisplay, &why));
    // No failed start leaves a program running.
    EXPECT_FALSE(dialogs_.IsRunning());
}

TEST(DialogsProgramLookup, EnvironmentNamesTheProgram) {
    // The variable's path is returned as given; the test never creates that file.
    test::ScopedEnv program("NVSE_DIALOGS_PROGRAM", "/opt/elsewhere/nvsenderror-dialogs");
    EXPECT_EQ(FindDialogsProgram(), "/opt/elsewhere/nvsenderror-dialogs");
}

// The variable is unset first so that a value from another test or the shell cannot decide the
// lookup. Each layout puts a library folder and a program at fixed places under one prefix.
TEST(DialogsProgramLookup, InstalledProgramIsFoundFromTheLibrarysFolder) {
    ::unsetenv("NVSE_DIALOGS_PROGRAM");
    TempFolder prefix;
    const struct {
        const char* libraryFolder;
        const char* program;
    } layouts[] = {
        {"lib/x86_64-linux-gnu", "libexec/nvsenderror-dialogs"},
        {"lib64", "libexec/nvsenderror-dialogs"},
        {"build", "build/dialogs/nvsenderror-dialogs"},
    };
    for (const auto& layout : layouts) {
        const std::string library = prefix / layout.libraryFolder;
        std::filesystem::create_directories(library);
        const std::string program = prefix / layout.program;
        WriteFile(program, "#!/bin/sh\n", 0755);
        // The library folder is given with a trailing slash. The found path is compared after
        // weakly_canonical, so any spelling that names the same file passes.
        platform::SetRunningModuleFolderForTesting(library + "/");
        EXPECT_EQ(std::filesystem::weakly_canonical(FindDialogsProgram()), program)
            << layout.libraryFolder;
        std::filesystem::remove(program);
        // Without the program file, the lookup gives an empty path.
        EXPECT_EQ(FindDialogsProgram(), "") << layout.libraryFolder;
    }
    // Cleared so the testing folder does not carry over to later tests.
    platform::SetRunningModuleFolderForTesting("");
}

}  // namespace
}  // namespace nvse
