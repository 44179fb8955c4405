// The settings library's two stores side by side on the same 10,000 keys (10 sections of 1,000):
// one value read and one value written through _UtilGetPrivateProfileString and
// _UtilWritePrivateProfileString, once from the XML repository (a listed file) and once from
// an INI file (an unlisted one). The repository is parsed on the first read and kept; each
// repository write locks, writes a new file, flushes it to disk and renames it over the old one.
//
// What a repository write costs the disk is measured apart: the same number of bytes written to
// a new file and renamed over the old one, without a flush, with the new file flushed (what a
// write does), and with the folder flushed too (what a migration's copy does). A write's own
// share is the difference between BM_RepositorySet and BM_ReplaceFile/1.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "OrvaneUtilities/OrvaneUtilities.h"
#include "platform/files/host_executable_override.h"
#include "platform/files/replaced_file.h"
#include "profile/repository_document.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSections = 10;
constexpr int kKeysPerSection = 1000;

// A temporary tree: the host with its file table in App/, the data folders in state/.
class SettingsTree {
  public:
    SettingsTree() {
        std::string pattern = (fs::temp_directory_path() / "nvse-kv-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            root_ = pattern;
        }
        fs::create_directories(root_ + "/App");
        std::ofstream(root_ + "/App/SettingsFileTable.ini")
            << "[Files]\nBENCH.INI = ApplicationCommonDataDirectory, main\n";
        setenv("XDG_STATE_HOME", (root_ + "/state").c_str(), 1);
        nvse::platform::SetHostExecutablePathForTesting(root_ + "/App/host");
        UtilProfileUnload();
    }
    ~SettingsTree() {
        nvse::platform::SetHostExecutablePathForTesting("");
        UtilProfileUnload();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    SettingsTree(const SettingsTree&) = delete;
    SettingsTree& operator=(const SettingsTree&) = delete;

    std::string IniPath() const { return root_ + "/plain.ini"; }
    std::string RepositoryPath() const { return root_ + "/state/Orvane/MainRepository.xml"; }

  private:
    std::string root_;
};

std::string Section(int i) {
    return "Section" + std::to_string(i);
}
std::string Key(int i) {
    return "Key" + std::to_string(i);
}

// Writes the repository file with every key in it, as UTF-16.
bool FillRepository(const std::string& path) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<KeyValueRepository>\n"
        "  <IniFile name=\"BENCH.INI\">\n";
    for (int s = 0; s < kSections; ++s) {
        text += "    <Section name=\"" + Section(s) + "\">\n";
        for (int k = 0; k < kKeysPerSection; ++k) {
            text += "      <Key name=\"" + Key(k) + "\">\n        <Value>value of key " +
                    std::to_string(k) + " in section " + std::to_string(s) +
                    "</Value>\n      </Key>\n";
        }
        text += "    </Section>\n";
    }
    text += "  </IniFile>\n</KeyValueRepository>\n";
    std::string bytes = "\xFF\xFE";
    for (const char c : text) {
        bytes.push_back(c);
        bytes.push_back('\0');
    }
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return fs::file_size(path) == bytes.size();
}

void FillIni(const std::string& path) {
    std::ofstream out(path);
    for (int s = 0; s < kSections; ++s) {
        out << "[" << Section(s) << "]\n";
        for (int k = 0; k < kKeysPerSection; ++k) {
            out << Key(k) << "=value of key " << k << " in section " << s << "\n";
        }
    }
}

void ReadMiddleKey(benchmark::State& state, const char* file) {
    char buffer[256];
    const std::string section = Section(kSections / 2);
    const std::string key = Key(kKeysPerSection / 2);
    if (UtilGetPrivateProfileString(section.c_str(), key.c_str(), "", buffer, sizeof buffer,
                                    file) == 0) {
        state.SkipWithError("the value was not read");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(UtilGetPrivateProfileString(section.c_str(), key.c_str(), "",
                                                             buffer, sizeof buffer, file));
    }
}

void WriteMiddleKey(benchmark::State& state, const char* file) {
    const std::string section = Section(kSections / 2);
    const std::string key = Key(kKeysPerSection / 2);
    int round = 0;
    for (auto _ : state) {
        const std::string value = "changed " + std::to_string(++round);
        if (UtilWritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(), file) == 0) {
            state.SkipWithError("the value was not written");
            return;
        }
    }
}

void BM_RepositoryGet(benchmark::State& state) {
    SettingsTree tree;
    if (!FillRepository(tree.RepositoryPath())) {
        state.SkipWithError("the repository was not filled");
        return;
    }
    ReadMiddleKey(state, "bench.ini");
}
BENCHMARK(BM_RepositoryGet)->Unit(benchmark::kMicrosecond);

void BM_IniGet(benchmark::State& state) {
    SettingsTree tree;
    FillIni(tree.IniPath());
    ReadMiddleKey(state, tree.IniPath().c_str());
}
BENCHMARK(BM_IniGet)->Unit(benchmark::kMicrosecond);

void BM_RepositorySet(benchmark::State& state) {
    SettingsTree tree;
    if (!FillRepository(tree.RepositoryPath())) {
        state.SkipWithError("the repository was not filled");
        return;
    }
    WriteMiddleKey(state, "bench.ini");
}
BENCHMARK(BM_RepositorySet)->Unit(benchmark::kMillisecond);

// The part of a repository write that is not file I/O: one value changed in the parsed
// document and the whole document made into UTF-16 text (pieces the write hands to the file).
void BM_RepositoryChangeAndSerialize(benchmark::State& state) {
    SettingsTree tree;
    if (!FillRepository(tree.RepositoryPath())) {
        state.SkipWithError("the repository was not filled");
        return;
    }
    std::ifstream in(tree.RepositoryPath(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto document = Orvane::Utilities::RepositoryDocument::Parse(bytes, nullptr);
    if (!document) {
        state.SkipWithError("the repository was not parsed");
        return;
    }
    std::vector<std::string_view> pieces;
    int round = 0;
    for (auto _ : state) {
        document->SetValue("BENCH.INI", "Section5", "Key500", "changed " + std::to_string(++round));
        document->Serialize(&pieces);
        benchmark::DoNotOptimize(pieces.data());
    }
    std::size_t written = 0;
    for (const std::string_view piece : pieces) {
        written += piece.size();
    }
    state.counters["bytes"] = static_cast<double>(written);
}
BENCHMARK(BM_RepositoryChangeAndSerialize)->Unit(benchmark::kMillisecond);

// The file operations of one repository write alone, on bytes as many as the repository's.
// Argument 0: written and renamed without a flush; 1: the new file flushed before the rename;
// 2: the folder flushed after it too.
void BM_ReplaceFile(benchmark::State& state) {
    SettingsTree tree;
    if (!FillRepository(tree.RepositoryPath())) {
        state.SkipWithError("the repository was not filled");
        return;
    }
    const std::string path = tree.RepositoryPath();
    const std::string bytes(fs::file_size(path), 'x');
    const std::string temporary = path + ".new";
    const auto flush = state.range(0);
    for (auto _ : state) {
        if (flush == 0) {
            std::ofstream(temporary, std::ios::binary | std::ios::trunc) << bytes;
            fs::rename(temporary, path);
            continue;
        }
        nvse::platform::FileIdentity written;
        if (!nvse::platform::ReplaceFileAtomically(path, bytes, flush == 2, &written)) {
            state.SkipWithError("the file was not replaced");
            return;
        }
    }
}
BENCHMARK(BM_ReplaceFile)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_IniSet(benchmark::State& state) {
    SettingsTree tree;
    FillIni(tree.IniPath());
    WriteMiddleKey(state, tree.IniPath().c_str());
}
BENCHMARK(BM_IniSet)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
