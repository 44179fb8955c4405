// A private world for the profile functions: the running module's folder is <tree>/module/,
// the user's state folder <tree>/state, the current directory <tree>/cwd (for Win.ini).
#ifndef NVSE_TESTS_PROFILE_PROFILE_FIXTURE_H_
#define NVSE_TESTS_PROFILE_PROFILE_FIXTURE_H_

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/modules/module_path.h"
#include "profile/persistent_key_value_map_manager.h"
#include "profile/redirection_switches.h"
#include "support/settings_test_support.h"

namespace nvse::testing {

class ProfileFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::SetRunningModuleFolderForTesting(ModuleFolder());
        Orvane::Utilities::ResetRedirectionSwitchesForTesting();
        Orvane::Utilities::PersistentKeyValueMapManager::Instance().SetDataLocation({});
        Orvane::Utilities::PersistentKeyValueMapManager::Instance().Reset();
    }
    void TearDown() override {
        platform::SetRunningModuleFolderForTesting("");
        Orvane::Utilities::ResetRedirectionSwitchesForTesting();
        Orvane::Utilities::PersistentKeyValueMapManager::Instance().SetDataLocation({});
        Orvane::Utilities::PersistentKeyValueMapManager::Instance().Reset();
    }

    std::string ModuleFolder() const { return tree_.Path("module/"); }
    std::string TracePath() const { return tree_.Path("state/Orvane/SendError/IniShimLogger.txt"); }
    std::string Ini(const char* name) const { return tree_.Path(name); }

    // Writes FileLocations.ini beside the module with the given "debugging" entries and makes
    // the next profile call read the switches again.
    void WriteSwitches(const std::string& entries) {
        WriteFile(ModuleFolder() + "FileLocations.ini", "[debugging]\n" + entries);
        Orvane::Utilities::ResetRedirectionSwitchesForTesting();
    }
    void TraceOn() { WriteSwitches("IsIniLogOn=1\n"); }

    // The trace lines written so far, each without its line feed and with its date and time
    // replaced by "DATE" and "TIME" (after checking their form).
    std::vector<std::string> TraceLines() const { return TraceLinesOf(TracePath()); }
    std::vector<std::string> TraceLinesOf(const std::string& path) const {
        static const std::regex stamp(
            "\\) :  MESSAGE: (0[1-9]|1[0-2])/(0[1-9]|[12][0-9]|3[01])/[0-9]{2} -  "
            "([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]\t --");
        std::vector<std::string> lines;
        const std::string text = ReadFile(path);
        std::size_t start = 0;
        for (auto end = text.find('\n'); end != std::string::npos;
             start = end + 1, end = text.find('\n', start)) {
            lines.push_back(std::regex_replace(text.substr(start, end - start), stamp,
                                               ") :  MESSAGE: DATE -  TIME\t --"));
        }
        EXPECT_EQ(start, text.size()) << "the trace ends with a line feed";
        return lines;
    }

    test::TempFolder tree_;

  private:
    std::string module_ = tree_.Folder("module");
    std::string cwdFolder_ = tree_.Folder("cwd");
    ScopedEnv state_{"XDG_STATE_HOME", tree_.Path("state")};
    ScopedEnv home_{"HOME", tree_.Folder("home")};
    ScopedEnv runtime_{"XDG_RUNTIME_DIR", tree_.Folder("run")};
    ScopedCurrentDirectory cwd_{cwdFolder_};
};

// The prefix of a trace line written by source at line (with normalised date and time).
inline std::string TracePrefix(const std::string& source, int line) {
    return source + " (" + std::to_string(line) + ") :  MESSAGE: DATE -  TIME\t --";
}

}  // namespace nvse::testing

#endif  // NVSE_TESTS_PROFILE_PROFILE_FIXTURE_H_
