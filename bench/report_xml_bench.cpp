// Cost of building one report document with ten custom fields: the whole build of a report
// without payload sections (flags 0), text kept for posting and header file saved, in a private
// temporary folder with a settings file beside the executable.
//
// The scratch tree lies in the system's temporary folder (TMPDIR): run with TMPDIR=/dev/shm to
// measure on tmpfs, where the user's runtime folder normally lies.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "NVSendError20/NVSendError20.h"
#include "notice/notifier.h"
#include "platform/files/host_executable_override.h"
#include "platform/modules/module_path.h"
#include "profile/redirection_switches.h"

namespace {

namespace fs = std::filesystem;

// Counts what the user would be shown; a build that shows anything is not a fair figure.
class CountingNotifier : public nvse::Notifier {
  public:
    void ShowMessage(const std::string&, nvse::MessageIcon) override { ++shown; }
    bool AskYesNo(const std::string&, bool answer) override { return answer; }
    int shown = 0;
};

// Sets the user's folders below a scratch tree and puts them back afterwards.
class PrivateWorld {
  public:
    PrivateWorld() {
        for (const char* name : kVariables) {
            const char* value = std::getenv(name);
            saved_.emplace_back(
                name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
        std::string pattern = fs::temp_directory_path() / "nvse-report-bench-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        root_ = pattern;
        for (const char* folder : {"App", "run", "tmp", "state", "home", "module"}) {
            fs::create_directories(root_ / folder);
            fs::permissions(root_ / folder, fs::perms::owner_all);
        }
        setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
        setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
        setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
        setenv("HOME", (root_ / "home").c_str(), 1);
        std::ofstream(root_ / "App" / "SendError.ini")
            << "[CONFIG]\nDtdUrl=http://dtd.test/nvn.dtd\nSignonLogin=bench\n"
               "SignonPassword=bench\n";
        nvse::platform::SetHostExecutablePathForTesting((root_ / "App" / "nvhost").string());
        nvse::platform::SetRunningModuleFolderForTesting((root_ / "module").string() + "/");
        Orvane::Utilities::ResetRedirectionSwitchesForTesting();
    }
    ~PrivateWorld() {
        nvse::platform::SetHostExecutablePathForTesting("");
        nvse::platform::SetRunningModuleFolderForTesting("");
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

  private:
    static constexpr const char* kVariables[] = {"XDG_RUNTIME_DIR", "TMPDIR", "XDG_STATE_HOME",
                                                 "HOME"};
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    fs::path root_;
};

void BM_BuildReportXmlWithTenFields(benchmark::State& state) {
    PrivateWorld world;
    CountingNotifier notifier;
    nvse::Notifier* previous = nvse::SetNotifier(&notifier);
    UploadData::m_ProdInfo.SetProdInfo("Norvik", "Pro", "9.1", "R2", "/opt/norvik", "/var/norvik",
                                       0);
    UploadData data;
    data.SetDataInitFlags(0);
    for (int field = 0; field < 10; ++field) {
        data.AddCustomStrObject(("value of field " + std::to_string(field)).c_str(),
                                ("Field " + std::to_string(field)).c_str());
    }
    std::int32_t result = 0;
    for (auto _ : state) {
        result |= data.BuildRepotXMLFile(0);
        benchmark::DoNotOptimize(data.GetReportXmlString());
        // Each build lists the header file once more; keep the list as a first build has it.
        data.GetFileList().clear();
        data.GetFileDescriptionList().clear();
    }
    nvse::SetNotifier(previous);
    if (result != 0 || notifier.shown != 0) {
        state.SkipWithError("the report build failed");
    }
}
BENCHMARK(BM_BuildReportXmlWithTenFields)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
