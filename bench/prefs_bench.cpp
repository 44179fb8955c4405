// Cost of making a preferences record: every CONFIG key read from a 1,000-line SendError.ini
// beside the executable, with the profile trace switched off.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files/host_executable_override.h"
#include "platform/modules/module_path.h"
#include "profile/redirection_switches.h"
#include "settings/ud_prefs.h"

namespace {

namespace fs = std::filesystem;

// A settings file of 1,000 lines: other sections first, section CONFIG last, so that
// every read walks the whole file.
std::string ThousandLineSettings() {
    std::string text;
    for (int comment = 0; comment < 7; ++comment) {
        text += "; settings of the error reporter, note " + std::to_string(comment) + "\n";
    }
    for (int section = 0; section < 20; ++section) {
        text += "[section" + std::to_string(section) + "]\n";
        for (int key = 0; key < 48; ++key) {
            text += "key" + std::to_string(key) + " = value number " + std::to_string(key) + "\n";
        }
    }
    // CONFIG is last, after 987 other lines, and holds 12 keys.
    text +=
        "[CONFIG]\n"
        "Send2Url=https://collector.example/j/crashbin\n"
        "DtdUrl=http://collector.example/dtds/nvncrashbin.dtd\n"
        "InetSession=1\n"
        "ShowErrorCodeRepID=3\n"
        "LogFileLocation=0\n"
        "MinidumpType=3\n"
        "NonInteractiveSend=1\n"
        "NonInteractiveRetry=0\n"
        "SignonLogin=login\n"
        "SignonPassword=password\n"
        "ProxyUser=user\n"
        "ProxyPassword=secret\n";
    return text;
}

class SettingsTree {
  public:
    SettingsTree() {
        std::string pattern = (fs::temp_directory_path() / "nvse-bench-XXXXXX").string();
        // mkdtemp needs a writable, NUL-terminated buffer, which this copy provides.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) != nullptr) {
            root_ = name.data();
        }
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before any UDPrefs reads it.
        std::ofstream(root_ + "/SendError.ini") << ThousandLineSettings();
        nvse::platform::SetHostExecutablePathForTesting(root_ + "/host.bin");
        // No FileLocations.ini in this folder: the trace stays off.
        nvse::platform::SetRunningModuleFolderForTesting(root_ + "/");
        // Reset here and again in the destructor, so switch state left by earlier code does not
        // reach the benchmark and this tree's state does not outlive it.
        Orvane::Utilities::ResetRedirectionSwitchesForTesting();
    }
    ~SettingsTree() {
        // Empty strings undo both overrides before the folder is removed.
        nvse::platform::SetHostExecutablePathForTesting("");
        nvse::platform::SetRunningModuleFolderForTesting("");
        Orvane::Utilities::ResetRedirectionSwitchesForTesting();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

  private:
    std::string root_;
};

void BM_UDPrefsFromThousandLineFile(benchmark::State& state) {
    SettingsTree tree;
    // One record is built before timing; InetSession is 1 only when the file was read, otherwise
    // the benchmark is skipped.
    if (nvse::UDPrefs().GetInetSession() != 1) {
        state.SkipWithError("the settings file was not read");
        return;
    }
    for (auto _ : state) {
        // A new record each pass, so every pass repeats all of its reads of the file.
        nvse::UDPrefs prefs;
        benchmark::DoNotOptimize(prefs);
    }
}
BENCHMARK(BM_UDPrefsFromThousandLineFile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
