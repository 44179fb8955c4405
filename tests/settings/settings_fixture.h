// A private world for settings tests: the host executable lies in <tree>/App/, the user's
// temporary, state and home folders are below the tree, and no FileLocations.ini exists.
#ifndef NVSE_TESTS_SETTINGS_SETTINGS_FIXTURE_H_
#define NVSE_TESTS_SETTINGS_SETTINGS_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>

#include "NVSendError20/NVSendError20.h"
#include "platform/files/host_executable_override.h"
#include "platform/modules/module_path.h"
#include "profile/redirection_switches.h"
#include "support/settings_test_support.h"

namespace nvse::testing {

// Tests inherit the environment variables and the overrides set here; SetUp and TearDown put the
// global product name, executable path, module folder and redirection switches back, so tests do
// not affect each other.
class SettingsFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        // The product name is global state, so it is saved here and restored in TearDown.
        savedProductName_ = UploadData::m_ProdInfo.GetProdName();
        platform::SetHostExecutablePathForTesting(ExePath());
        platform::SetRunningModuleFolderForTesting(tree_.Folder("module") + "/");
        // The reset makes the switches be read again from the test module folder, which has no
        // FileLocations.ini.
        Orvane::Utilities::ResetRedirectionSwitchesForTesting();
        UploadData::m_ProdInfo.SetProdName("Norvik Pro");
    }
    void TearDown() override {
        UploadData::m_ProdInfo.SetProdName(savedProductName_.c_str());
        platform::SetHostExecutablePathForTesting("");
        platform::SetRunningModuleFolderForTesting("");
        Orvane::Utilities::ResetRedirectionSwitchesForTesting();
    }

    std::string AppFolder() const { return tree_.Path("App/"); }
    std::string ExePath() const { return tree_.Path("App/nvhost.exe"); }
    std::string SettingsPath() const { return tree_.Path("App/SendError.ini"); }
    std::string TempFolder() const { return tree_.Path("run/NVSendError20/"); }
    std::string CommonLogFolder() const { return tree_.Path("state/Orvane/SendError/"); }
    // The "Norvik Pro" folder has to match the product name set in SetUp.
    std::string ProductLogPath() const { return CommonLogFolder() + "Norvik Pro/SendError.log"; }

    // tree_ is declared before the private members, so it is built before their initialisers use
    // it and removed only after the variables are restored.
    test::TempFolder tree_;

  private:
    // The App folder exists, but the executable file in it is never created.
    std::string app_ = tree_.Folder("App");
    ScopedEnv runtime_{"XDG_RUNTIME_DIR", tree_.Folder("run")};
    ScopedEnv tmp_{"TMPDIR", tree_.Folder("tmp")};
    // Path, not Folder, is used here, so the state folder does not exist until the code under test
    // makes it.
    ScopedEnv state_{"XDG_STATE_HOME", tree_.Path("state")};
    ScopedEnv home_{"HOME", tree_.Folder("home")};
    std::string savedProductName_;
};

}  // namespace nvse::testing

#endif  // NVSE_TESTS_SETTINGS_SETTINGS_FIXTURE_H_
