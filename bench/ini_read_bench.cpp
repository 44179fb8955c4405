// Cost of reading every CONFIG key (six IniGetString calls, each parsing the file afresh) from
// a 1,000-line settings file whose CONFIG section comes last.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ini/ini_file.h"

namespace {

namespace fs = std::filesystem;

// The first six CONFIG keys of the generated file, in file order, so every read finds a value.
constexpr const char* kConfigKeys[] = {"Send2Url",           "DtdUrl",          "InetSession",
                                       "ShowErrorCodeRepID", "LogFileLocation", "MinidumpType"};

// 7 comment lines, 20 sections of 1 + 48 lines, then CONFIG with 12 keys: 1,000 lines.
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
    // CONFIG comes after 987 other lines, so each lookup passes the whole file before it reaches
    // its key.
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
        "ProxyUser=user\n"
        "Extra1=1\n"
        "Extra2=2\n";
    return text;
}

class SettingsFile {
  public:
    // mkdtemp fills in the XXXXXX part of the pattern in place. The temporary ofstream is closed
    // at the end of the statement, so the full text is on disk before any read.
    SettingsFile() {
        std::string pattern = (fs::temp_directory_path() / "nvse-ini-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            folder_ = pattern;
        }
        path_ = folder_ + "/SendError.ini";
        std::ofstream(path_) << ThousandLineSettings();
    }
    // The error_code overload of remove_all does not throw, which a destructor needs.
    ~SettingsFile() {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    // A copy would make two destructors remove the same folder.
    SettingsFile(const SettingsFile&) = delete;
    SettingsFile& operator=(const SettingsFile&) = delete;
    const char* path() const { return path_.c_str(); }

  private:
    std::string folder_;
    std::string path_;
};

void BM_ReadAllConfigKeys(benchmark::State& state) {
    SettingsFile file;
    char buffer[648];
    // Checked once before timing: MinidumpType's value "3" is one character, and the check expects
    // 1. Any other result skips the benchmark, so a settings file that was not read is never
    // timed.
    if (nvse::platform::IniGetString("CONFIG", "MinidumpType", "", buffer, sizeof(buffer),
                                     file.path()) != 1) {
        state.SkipWithError("the settings file was not read");
        return;
    }
    for (auto _ : state) {
        for (const char* key : kConfigKeys) {
            benchmark::DoNotOptimize(nvse::platform::IniGetString("CONFIG", key, "default", buffer,
                                                                  sizeof(buffer), file.path()));
        }
        // Forces the buffer writes made by the six reads to count as done inside the timed loop.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ReadAllConfigKeys)->Unit(benchmark::kMicrosecond);

// A single key near the top of CONFIG, for comparison with the six reads above; each call still
// parses the file.
void BM_ReadOneKey(benchmark::State& state) {
    SettingsFile file;
    char buffer[648];
    for (auto _ : state) {
        benchmark::DoNotOptimize(nvse::platform::IniGetString("CONFIG", "DtdUrl", "default", buffer,
                                                              sizeof(buffer), file.path()));
    }
}
BENCHMARK(BM_ReadOneKey)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
