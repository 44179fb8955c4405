// The dialogs as an X11 desktop meets them: the real dialogs program on a private X server,
// with a window of this process standing for the host's main window. A dialog given the host's
// window id must name that window in WM_TRANSIENT_FOR, so that the window manager keeps it
// above the host and iconifies it with it.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/x11_display.h"
#include "ui/dialog_process.h"

namespace nvse::platform {
namespace {

using namespace std::chrono_literals;

class X11ParentTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { display_ = new test::VirtualDisplay(); }
    static void TearDownTestSuite() {
        delete display_;
        display_ = nullptr;
    }

    void SetUp() override {
        if (!display_->IsRunning()) {
            GTEST_SKIP() << display_->Problem();
        }
        host_.emplace(display_->Name());
        ASSERT_TRUE(host_->IsOpen());
        DialogLaunch launch;
        launch.program = NVSE_DIALOGS_PROGRAM_PATH;
        launch.environment = {"DISPLAY=" + display_->Name(), "QT_QPA_PLATFORM=xcb",
                              "WAYLAND_DISPLAY="};
        std::string why;
        ASSERT_TRUE(dialogs_.Start(launch, &why)) << why;
    }

    void TearDown() override { dialogs_.Stop(); }

    // Runs a modal dialog on another thread until the test has looked at it; then the program
    // is killed, which ends the dialog without an answer.
    template <typename Call>
    void WhileModal(Call call, const std::function<void()>& look) {
        std::thread modal(call);
        look();
        ::kill(dialogs_.Pid(), SIGKILL);
        modal.join();
    }

    static test::VirtualDisplay* display_;
    std::optional<test::HostWindow> host_;
    DialogProcess dialogs_;
};

test::VirtualDisplay* X11ParentTest::display_ = nullptr;

TEST_F(X11ParentTest, ProgressDialogBelongsToTheHostWindow) {
    ASSERT_TRUE(dialogs_.OpenProgress(host_->Id(), 100));
    const auto dialog = host_->WaitForTransientChild(10s);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->title, "Sending Data");
    EXPECT_FALSE(dialogs_.SetProgressPosition(50));
    EXPECT_TRUE(dialogs_.CloseProgress());
}

TEST_F(X11ParentTest, ModalDialogsBelongToTheHostWindow) {
    std::optional<MessageBoxAnswer> answer = MessageBoxAnswer::kOk;
    WhileModal(
        [&] {
            answer = dialogs_.ShowMessageBox(host_->Id(), "Norvik", "Com Error",
                                             MessageBoxIcon::kError, MessageBoxButtons::kOk);
        },
        [&] {
            const auto box = host_->WaitForTransientChild(10s);
            ASSERT_TRUE(box);
            EXPECT_EQ(box->title, "Norvik");
        });
    EXPECT_FALSE(answer) << "a killed program gives no answer";
}

TEST_F(X11ParentTest, WindowIdsThatNameNoHostWindowStillShowTheDialog) {
    // No id at all, and an id that no window has: the dialog shows on its own.
    for (const std::uint64_t parent : {std::uint64_t{0}, std::uint64_t{0x7ffffff0}}) {
        SCOPED_TRACE(parent);
        ASSERT_TRUE(dialogs_.OpenProgress(parent, 100));
        const auto window = host_->WaitForWindowOf(dialogs_.Pid(), 10s);
        ASSERT_TRUE(window);
        EXPECT_EQ(window->title, "Sending Data");
        EXPECT_NE(window->transientFor, host_->Id());
        EXPECT_TRUE(dialogs_.CloseProgress());
    }
}

// The report dialog on a real X server, in two font sizes, for product names that once made
// it relayout for ever: each is shown and the program stays alive to its input, so that closing
// the input ends it cleanly (a program stuck in a loop would have to be killed).
TEST_F(X11ParentTest, ReportDialogSettlesForEveryProductName) {
    dialogs_.Stop();
    const std::vector<std::string> names{"Norvik Sketchpad", "Norvik Demo", "N",
                                         std::string(60, 'W'), std::string(128, 'i')};
    for (const char* dpi : {"96", "128"}) {
        for (const std::string& name : names) {
            SCOPED_TRACE(std::string(dpi) + " dpi, " + name);
            DialogLaunch launch;
            launch.program = NVSE_DIALOGS_PROGRAM_PATH;
            // The exit status is checked: under LeakSanitizer, what libdbus keeps to the end
            // must not count as the program's own leak.
            launch.environment = {
                "DISPLAY=" + display_->Name(), "QT_QPA_PLATFORM=xcb",
                "WAYLAND_DISPLAY=", std::string("QT_FONT_DPI=") + dpi,
                std::string("LSAN_OPTIONS=suppressions=") + NVSE_LEAK_SUPPRESSIONS};
            launch.productName = name;
            std::string why;
            ASSERT_TRUE(dialogs_.Start(launch, &why)) << why;
            ASSERT_TRUE(dialogs_.SendRequest(
                {"report", std::to_string(host_->Id()), name, "", "2", "0", ""}));
            const auto dialog = host_->WaitForTransientChild(10s);
            ASSERT_TRUE(dialog);
            EXPECT_EQ(dialog->title, name + " - Error");
            const auto status = dialogs_.Stop(30000);
            ASSERT_TRUE(status.has_value());
            EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
        }
    }
}

// Message boxes the library sends without a title carry the product's name on the desktop.
TEST_F(X11ParentTest, MessageBoxesCarryTheProductName) {
    dialogs_.Stop();
    DialogLaunch launch;
    launch.program = NVSE_DIALOGS_PROGRAM_PATH;
    launch.environment = {"DISPLAY=" + display_->Name(), "QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY="};
    launch.productName = "Norvik Sketchpad";
    std::string why;
    ASSERT_TRUE(dialogs_.Start(launch, &why)) << why;
    WhileModal(
        [&] {
            dialogs_.ShowMessageBox(host_->Id(), "", "Com Error", MessageBoxIcon::kError,
                                    MessageBoxButtons::kOk);
        },
        [&] {
            const auto box = host_->WaitForTransientChild(10s);
            ASSERT_TRUE(box);
            EXPECT_EQ(box->title, "Norvik Sketchpad");
        });
}

}  // namespace
}  // namespace nvse::platform
