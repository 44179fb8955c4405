// A private world for report tests: the host executable lies in <tree>/App/ (its SendError.ini
// beside it), the user's runtime, temporary, state and home folders lie below the tree, local
// time is UTC, and the process-wide product information and field list are restored afterwards.
#ifndef NVSE_TESTS_REPORT_REPORT_TEST_SUPPORT_H_
#define NVSE_TESTS_REPORT_REPORT_TEST_SUPPORT_H_

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "NVSendError20/NVSendError20.h"
#include "model/model_test_support.h"
#include "platform/files/host_executable_override.h"
#include "platform/modules/module_path.h"
#include "profile/redirection_switches.h"
#include "support/temp_folder.h"

namespace nvse::testing {

using test::ReadWholeFile;
using test::WriteWholeFile;

// Sets an environment variable for the life of the object.
class ScopedVariable {
  public:
    // Keeps the old value, if any, in an optional, so a variable that was unset is unset again
    // rather than set to an empty string.
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (old_) {
            setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }
    // A copy would restore the variable a second time.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

class ReportTest : public ModelTest {
  protected:
    void SetUp() override {
        ModelTest::SetUp();
        // The process-wide statics are copied before they are changed, so TearDown can put back
        // whatever the previous test left.
        savedProduct_ = UploadData::m_ProdInfo;
        savedFields_ = UploadData::m_GlobalCustomDataFieldList;
        savedNeed2AddModules_ = UploadData::m_Need2AddModules;
        UploadData::m_GlobalCustomDataFieldList.clear();
        UploadData::m_ProdInfo.SetProdInfo("Norvik", "", "9.1", "R2", "/opt/norvik", "/var/norvik",
                                           0);
        // This host executable path puts the settings file that WriteSettings writes at
        // App/SendError.ini.
        platform::SetHostExecutablePathForTesting(tree_.Folder("App") + "/nvhost");
        platform::SetRunningModuleFolderForTesting(tree_.Folder("module") + "/");
        Orvane::Utilities::ResetRedirectionSwitchesForTesting();
    }
    // Overrides are cleared before the saved statics return, and ModelTest is torn down last,
    // mirroring SetUp.
    void TearDown() override {
        platform::SetHostExecutablePathForTesting("");
        platform::SetRunningModuleFolderForTesting("");
        Orvane::Utilities::ResetRedirectionSwitchesForTesting();
        UploadData::m_ProdInfo = savedProduct_;
        UploadData::m_GlobalCustomDataFieldList = savedFields_;
        UploadData::m_Need2AddModules = savedNeed2AddModules_;
        ModelTest::TearDown();
    }

    // Settings are written under a [CONFIG] section heading.
    void WriteSettings(const std::string& config) {
        WriteWholeFile(tree_.Path("App/SendError.ini"), "[CONFIG]\n" + config);
    }
    // Lies under run/, which is XDG_RUNTIME_DIR for these tests.
    std::string TempFolder() const { return tree_.Path("run/NVSendError20/"); }
    std::string ReportHeaderPath() const { return TempFolder() + "ReportHeader.xml"; }

    // Declared before the ScopedVariable members, so the tree exists when they are built from its
    // folders and is destroyed only after they restore the environment.
    test::TempFolder tree_;

  private:
    ScopedVariable runtime_{"XDG_RUNTIME_DIR", tree_.Folder("run")};
    ScopedVariable tmp_{"TMPDIR", tree_.Folder("tmp")};
    ScopedVariable state_{"XDG_STATE_HOME", tree_.Folder("state")};
    ScopedVariable home_{"HOME", tree_.Folder("home")};
    ProdInfo savedProduct_;
    CustomFieldList savedFields_;
    // Overwritten in SetUp, so the initial 1 never reaches TearDown.
    int savedNeed2AddModules_ = 1;
};

}  // namespace nvse::testing

#endif  // NVSE_TESTS_REPORT_REPORT_TEST_SUPPORT_H_
