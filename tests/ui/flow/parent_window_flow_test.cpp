// The host's window id given to UDSetParentWindow reaches the dialogs of a send: on a private X
// server, the report message dialog names the host's window in WM_TRANSIENT_FOR.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>

#include "NVSendError20/NVSendError20.h"
#include "support/exchange_environment.h"
#include "support/x11_display.h"

namespace nvse::test {
namespace {

using namespace std::chrono_literals;

class ParentWindowFlowTest : public ExchangeEnvironment {
  protected:
    void SetUp() override {
        ExchangeEnvironment::SetUp();
        if (!display_.IsRunning()) {
            GTEST_SKIP() << display_.Problem();
        }
        host_.emplace(display_.Name());
        ASSERT_TRUE(host_->IsOpen());
        SetNotifier(nullptr);
        SetEnv("DISPLAY", display_.Name());
        SetEnv("QT_QPA_PLATFORM", "xcb");
        SetEnv("NVSE_DIALOGS_PROGRAM", NVSE_DIALOGS_PROGRAM_PATH);
        SetEnv("NVSE_DIALOGS_AUTOPILOT", std::nullopt);
    }

    void TearDown() override {
        UDSetParentWindow(0);
        ExchangeEnvironment::TearDown();
    }

    VirtualDisplay display_;
    std::optional<HostWindow> host_;
};

TEST_F(ParentWindowFlowTest, ReportDialogBelongsToTheWindowTheHostNamed) {
    UDSetParentWindow(host_->Id());
    UploadData data;
    data.SetDataInitFlags(0);
    auto send = std::async(std::launch::async, [&] { return UDSendDataReport(&data, 1, 0); });

    // Whatever the dialog's parent, the program is killed once it shows, so that the send
    // ends: a dialogs program that ends counts as Don't Send.
    const auto dialog =
        host_->WaitForWindow([](const HostWindow::ForeignWindow& w) { return w.pid > 0; }, 20s);
    ASSERT_TRUE(dialog) << "no dialog was shown";
    ::kill(dialog->pid, SIGKILL);
    EXPECT_EQ(dialog->transientFor, host_->Id()) << "the dialog does not name the host's window";
    EXPECT_NE(dialog->title.find(" - Report"), std::string::npos) << dialog->title;
    ASSERT_EQ(send.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(send.get(), 0);
}

}  // namespace
}  // namespace nvse::test
