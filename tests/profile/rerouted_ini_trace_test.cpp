// The trace lines of the rerouted profile functions, byte for byte (date and time aside).
#include <filesystem>
#include <string>
#include <vector>

#include "profile/ini_shim_logger.h"
#include "profile/profile_fixture.h"
#include "profile/rerouted_ini_functions.h"

namespace nvse::testing {
namespace {

namespace fs = std::filesystem;
using namespace nvse::profile;

// Source names as they appear in the trace prefix, with a backslash between folder and file.
const std::string kRerouted = "src\\reroutedinifunctions";
const std::string kManager = "src\\persistentkeyvaluemapmanager";

// Every expected trace line is the prefix for a source and line, then the message, then " ::: " as
// its end.
std::string Line(const std::string& source, int line, const std::string& message) {
    return TracePrefix(source, line) + message + " ::: ";
}

std::string GetLine(const std::string& section, const std::string& key,
                    const std::string& defaultValue, const std::string& file,
                    const std::string& source, int line) {
    return Line(kRerouted, 58,
                ",_UtilGetPrivateProfileString, Section,\"" + section + "\",Key ,\"" + key +
                    "\" ,Default, \"" + defaultValue + "\",IniFileName, \"" + file + "\",source, " +
                    source + ",line, " + std::to_string(line));
}

std::string WriteLine(const std::string& section, const std::string& key, const std::string& value,
                      const std::string& file, const std::string& source, int line) {
    return Line(kRerouted, 124,
                ",_UtilWritePrivateProfileString, Section,\"" + section + "\",Key ,\"" + key +
                    "\" ,Value, \"" + value + "\",IniFileName, \"" + file + "\",source, " + source +
                    ",line, " + std::to_string(line));
}

// Follows the read's own line whenever the key is not found, as the missing-key and
// missing-integer tests show.
const std::string kGetFailed =
    Line(kManager, 212, "PersistentKeyValueMapManager::GetValue -- The get operation failed.");

class ReroutedTraceTest : public ProfileFixture {
  protected:
    void SetUp() override {
        ProfileFixture::SetUp();
        // Tracing is on for every test of this fixture, and the settings file holds one string and
        // one integer key.
        TraceOn();
        settings_ = Ini("SendError.ini");
        WriteFile(settings_, "[CONFIG]\nSend2Url=https://collector.example/\nInetSession=7\n");
    }
    std::string settings_;
    // 648 bytes, the size each call below passes.
    char buffer_[648] = {};
};

TEST_F(ReroutedTraceTest, ReadOfAPresentKey) {
    // 26 is the length of the stored URL without its terminator: 8 for the scheme and slashes, 9
    // for the host name, 1 for the dot, 7 for the domain and 1 for the closing slash.
    EXPECT_EQ(_UtilGetPrivateProfileString("CONFIG", "Send2Url", "dflt", buffer_, 648,
                                           settings_.c_str(), "Src\\UDPrefs", 40),
              26u);
    // A key that is found traces one line only, with no failure line after it.
    EXPECT_EQ(TraceLines(), std::vector<std::string>{GetLine("CONFIG", "Send2Url", "dflt",
                                                             settings_, "Src\\UDPrefs", 40)});
}

TEST_F(ReroutedTraceTest, ReadOfAMissingKeyTracesTheFailure) {
    // A null default is traced as the text NULL, not as an empty string.
    _UtilGetPrivateProfileString("CONFIG", "DtdUrl", nullptr, buffer_, 648, settings_.c_str(),
                                 "Src\\UDPrefs", 41);
    EXPECT_EQ(TraceLines(),
              (std::vector<std::string>{
                  GetLine("CONFIG", "DtdUrl", "NULL", settings_, "Src\\UDPrefs", 41), kGetFailed}));
}

TEST_F(ReroutedTraceTest, NullArgumentsAreTracedAsEmptyAndWinIni) {
    WriteFile(tree_.Path("cwd/Win.ini"), "[one]\na=1\n[two]\n");
    // With a null section the call lists the section names of Win.ini: "one\0" and "two\0" give 8,
    // and the double terminator after them is not counted.
    EXPECT_EQ(
        _UtilGetPrivateProfileString(nullptr, nullptr, nullptr, buffer_, 648, nullptr, nullptr, 0),
        8u);
    EXPECT_EQ(std::string(buffer_, 10), std::string("one\0two\0\0\0", 10));
    // An empty default is traced as empty, unlike a null one, and an empty file name becomes
    // Win.ini just as a null one does. A negative line prints with its sign.
    _UtilGetPrivateProfileString("", "", "", buffer_, 648, "", "s", -1);
    EXPECT_EQ(TraceLines(), (std::vector<std::string>{
                                GetLine("", "", "NULL", "Win.ini", "", 0),
                                GetLine("", "", "", "Win.ini", "s", -1),
                            }));
}

TEST_F(ReroutedTraceTest, IntegerRead) {
    // The integer read traces its own line at 77 before the string read it goes through, and its
    // default is printed in decimal.
    EXPECT_EQ(_UtilGetPrivateProfileInt("CONFIG", "InetSession", 5, settings_.c_str(),
                                        "Src\\UDPrefs", 42),
              7);
    // The missing key returns the default -5 and adds the failure line.
    EXPECT_EQ(_UtilGetPrivateProfileInt("CONFIG", "Missing", -5, settings_.c_str(), "x.cpp", 9),
              -5);
    EXPECT_EQ(TraceLines(),
              (std::vector<std::string>{
                  Line(kRerouted, 77, "_UtilGetPrivateProfileInt Called."),
                  GetLine("CONFIG", "InetSession", "5", settings_, "Src\\UDPrefs", 42),
                  Line(kRerouted, 77, "_UtilGetPrivateProfileInt Called."),
                  GetLine("CONFIG", "Missing", "-5", settings_, "x.cpp", 9),
                  kGetFailed,
              }));
}

TEST_F(ReroutedTraceTest, SectionReads) {
    // Section reads trace an alert line and then a string read with empty key and default; the
    // section-names read has an empty section too. Neither adds a failure line.
    _UtilGetPrivateProfileSection("CONFIG", buffer_, 648, settings_.c_str(), "a.cpp", 1);
    _UtilGetPrivateProfileSectionNames(buffer_, 648, settings_.c_str(), "b.cpp", 2);
    EXPECT_EQ(TraceLines(),
              (std::vector<std::string>{
                  Line(kRerouted, 101,
                       "Alert! Alert!! Alert!!! _UtilGetPrivateProfileSection being called."),
                  GetLine("CONFIG", "", "", settings_, "a.cpp", 1),
                  Line(kRerouted, 110,
                       "Alert! Alert!! Alert!!! _UtilGetPrivateProfileSectionNames being called."),
                  GetLine("", "", "", settings_, "b.cpp", 2),
              }));
}

TEST_F(ReroutedTraceTest, Writes) {
    const std::string file = Ini("written.ini");
    EXPECT_TRUE(_UtilWritePrivateProfileString("S", "k", "v", file.c_str(), "w.cpp", 3));
    // A null value, which removes the key, is traced as NULL.
    EXPECT_TRUE(_UtilWritePrivateProfileString("S", "k", nullptr, file.c_str(), "w.cpp", 4));
    const char entries[] = "a=1\0b=2\0";
    // A section write traces one write line per zero-separated entry, each split at its '=' into
    // key and value.
    EXPECT_TRUE(_UtilWritePrivateProfileSection("T", entries, file.c_str(), "w.cpp", 5));
    // A null entry list traces a single write with an empty key and a NULL value.
    EXPECT_TRUE(_UtilWritePrivateProfileSection("T", nullptr, file.c_str(), "w.cpp", 6));
    EXPECT_EQ(TraceLines(),
              (std::vector<std::string>{
                  WriteLine("S", "k", "v", file, "w.cpp", 3),
                  WriteLine("S", "k", "NULL", file, "w.cpp", 4),
                  Line(kRerouted, 142,
                       "Alert! Alert!! Alert!!! _UtilWritePrivateProfileSection being called."),
                  WriteLine("T", "a", "1", file, "w.cpp", 5),
                  WriteLine("T", "b", "2", file, "w.cpp", 5),
                  Line(kRerouted, 142,
                       "Alert! Alert!! Alert!!! _UtilWritePrivateProfileSection being called."),
                  WriteLine("T", "", "NULL", file, "w.cpp", 6),
              }));
}

TEST_F(ReroutedTraceTest, FailedWriteIsTraced) {
    const std::string file = Ini("no/such/folder/x.ini");
    EXPECT_FALSE(_UtilWritePrivateProfileString("S", "k", "v", file.c_str(), "w.cpp", 7));
    EXPECT_EQ(TraceLines(),
              (std::vector<std::string>{
                  WriteLine("S", "k", "v", file, "w.cpp", 7),
                  Line(kManager, 268,
                       "PersistentKeyValueMapManager::SetValue -- The set operation failed."),
              }));
}

TEST_F(ReroutedTraceTest, WinIniForms) {
    // The Win.ini forms trace their own Called line and then the private form's line with Win.ini
    // as the file. The read returns 2, the length of "12", and the integer form goes through the
    // private integer read, so its line at 77 appears as well.
    EXPECT_TRUE(_UtilWriteProfileString("S", "k", "12", "p.cpp", 1));
    EXPECT_EQ(_UtilGetProfileString("S", "k", "d", buffer_, 648, "p.cpp", 2), 2u);
    EXPECT_EQ(_UtilGetProfileInt("S", "k", 3, "p.cpp", 3), 12);
    EXPECT_EQ(TraceLines(), (std::vector<std::string>{
                                Line(kRerouted, 189, "_UtilWriteProfileString Called."),
                                WriteLine("S", "k", "12", "Win.ini", "p.cpp", 1),
                                Line(kRerouted, 173, "_UtilGetProfileString Called."),
                                GetLine("S", "k", "d", "Win.ini", "p.cpp", 2),
                                Line(kRerouted, 181, "_UtilGetProfileInt Called."),
                                Line(kRerouted, 77, "_UtilGetPrivateProfileInt Called."),
                                GetLine("S", "k", "3", "Win.ini", "p.cpp", 3),
                            }));
}

TEST_F(ReroutedTraceTest, LoadAndUnload) {
    // The first load is traced where the trace was; what follows goes to the location it made.
    EXPECT_EQ(UtilProfileLoad("Norvik", "<NA>", "x"), 0);
    // A load without arguments also returns 0. It and the unload are traced only in the new
    // location under the product's Logs folder.
    EXPECT_EQ(UtilProfileLoad(), 0);
    EXPECT_EQ(UtilProfileUnload(), 0);
    EXPECT_EQ(TraceLines(),
              std::vector<std::string>{Line(kRerouted, 198, "UtilProfileLoad Called.")});
    EXPECT_EQ(TraceLinesOf(tree_.Path("state/Orvane/Norvik/Logs/IniShimLogger.txt")),
              (std::vector<std::string>{
                  Line(kRerouted, 198, "UtilProfileLoad Called."),
                  Line(kRerouted, 214, "UtilProfileUnload Called."),
              }));
}

TEST_F(ReroutedTraceTest, TraceFileIsPrivateAndOnlyAppended) {
    // An empty trace file made beforehand with owner read and write only: the two unloads add one
    // line each, and its permissions stay as they were.
    WriteFile(TracePath(), "");
    fs::permissions(TracePath(), fs::perms::owner_read | fs::perms::owner_write);
    UtilProfileUnload();
    UtilProfileUnload();
    EXPECT_EQ(TraceLines().size(), 2u);
    EXPECT_EQ(fs::status(TracePath()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ReroutedTraceTest, SwitchesAreReadOncePerProcess) {
    // The first unload reads the switches; turning logging off in FileLocations.ini afterwards
    // does not stop the second unload's line.
    UtilProfileUnload();
    WriteFile(ModuleFolder() + "FileLocations.ini", "[debugging]\nIsIniLogOn=0\n");
    UtilProfileUnload();
    EXPECT_EQ(TraceLines().size(), 2u);
}

// No TraceOn here, so each test starts with tracing off and sets the switches itself.
class TraceSwitchTest : public ProfileFixture {};

TEST_F(TraceSwitchTest, TraceIsWrittenOnlyWhenTheSwitchIsExactlyOne) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", false},
        {"IsIniLogOn=0\n", false},
        {"IsIniLogOn=\n", false},
        {"IsIniLogOn=11\n", false},
        {"IsIniLogOn=yes\n", false},
        {"IsIniLogOn=true\n", false},
        {"IsIniLogOn=1111111111111\n", false},
        {"IsIniLogOnX=1\n", false},
        {"IsIniLogOn=1\n", true},
        {"isinilogon=1\n", true},
    };
    // The trace file is removed before each case, so its existence reflects that case alone. Only
    // the value exactly 1 turns tracing on; the key is matched without regard to case, and "11",
    // "yes", "true" and an overflowing number do not count.
    for (const auto& [entries, on] : cases) {
        fs::remove(TracePath());
        WriteSwitches(entries);
        UtilProfileUnload();
        EXPECT_EQ(fs::exists(TracePath()), on) << entries;
    }
}

TEST_F(TraceSwitchTest, NoFileLocationsIniMeansNoTrace) {
    UtilProfileUnload();
    char buffer[16];
    _UtilGetPrivateProfileString("a", "b", nullptr, buffer, 16, Ini("x.ini").c_str(), "s", 1);
    EXPECT_FALSE(fs::exists(TracePath()));
    // Without the switch file not even the state folder is made.
    EXPECT_FALSE(fs::exists(tree_.Path("state")));
}

TEST_F(TraceSwitchTest, SwitchesInOtherSectionsDoNotCount) {
    // The switch counts only in the [debugging] section.
    WriteFile(ModuleFolder() + "FileLocations.ini", "[other]\nIsIniLogOn=1\n");
    UtilProfileUnload();
    EXPECT_FALSE(fs::exists(TracePath()));
}

TEST_F(TraceSwitchTest, ReleaseModeTracesIntoTheDevelopmentTree) {
    const std::string module = tree_.Folder("dev/NVEXE/bin") + "/";
    // A module in dev/NVEXE/bin reads its switches from dev/NVDATA/bin/FileLocations.ini, as
    // DevelopmentLayoutTest shows.
    platform::SetRunningModuleFolderForTesting(module);
    // Beside the module lies a FileLocations.ini that does not count in a development tree.
    WriteFile(module + "FileLocations.ini", "[debugging]\nIsIniLogOn=0\n");
    WriteFile(tree_.Path("dev/NVDATA/bin/FileLocations.ini"),
              "[debugging]\nDataDirectoryReleaseMode=1\nIsIniLogOn=1\n");
    // The switches are cached, so the new layout counts only after they are reset.
    Orvane::Utilities::ResetRedirectionSwitchesForTesting();
    UtilProfileUnload();
    // Release mode in a development tree sends the trace to the LOG folder of dev/NVDATA, and
    // nothing goes to the default trace path.
    EXPECT_EQ(ReadFile(tree_.Path("dev/NVDATA/LOG/IniShimLogger.txt")).size() > 0, true);
    EXPECT_FALSE(fs::exists(TracePath()));
}

TEST_F(TraceSwitchTest, WithoutReleaseModeTheDevelopmentTreeTracesIntoTheStateFolder) {
    const std::string module = tree_.Folder("dev/NVEXE") + "/";
    platform::SetRunningModuleFolderForTesting(module);
    WriteFile(tree_.Path("dev/NVDATA/FileLocations.ini"), "[debugging]\nIsIniLogOn=1\n");
    Orvane::Utilities::ResetRedirectionSwitchesForTesting();
    UtilProfileUnload();
    EXPECT_TRUE(fs::exists(TracePath()));
    // Without release mode the development tree's switch file still turns tracing on, but the
    // trace goes to the state folder and no LOG folder is made.
    EXPECT_FALSE(fs::exists(tree_.Path("dev/NVDATA/LOG")));
}

TEST_F(TraceSwitchTest, ReleaseModeOutsideADevelopmentTreeTracesIntoTheStateFolder) {
    WriteSwitches("DataDirectoryReleaseMode=1\nIsIniLogOn=1\n");
    // Outside a development tree the developer data folder is empty, so release mode leaves the
    // trace in the state folder.
    UtilProfileUnload();
    EXPECT_TRUE(fs::exists(TracePath()));
}

struct LoadCase {
    const char* name;
    bool load;
    const char* product;
    const char* version;
    bool releaseMode;
    // Relative path where the traced read must appear for this case.
    const char* traceFile;  // below the test's tree
};

TEST_F(TraceSwitchTest, TraceFileFollowsTheLocationOfUtilProfileLoad) {
    const std::vector<LoadCase> cases = {
        {"no load", false, nullptr, nullptr, false, "state/Orvane/SendError/IniShimLogger.txt"},
        {"product and version", true, "Norvik Pro", "21.0", false,
         "state/Orvane/Norvik Pro 21.0/Logs/IniShimLogger.txt"},
        {"no version", true, "Norvik", "<NA>", false, "state/Orvane/Norvik/Logs/IniShimLogger.txt"},
        {"release mode", true, "Norvik Pro", "21.0", true, "dev/NVDATA/LOG/IniShimLogger.txt"},
    };
    const std::string module = tree_.Folder("dev/NVEXE") + "/";
    platform::SetRunningModuleFolderForTesting(module);
    for (const LoadCase& c : cases) {
        // State and NVDATA are wiped, and the switches and the data location are reset, so no case
        // inherits a trace file, a cached switch or an earlier load's location.
        fs::remove_all(tree_.Path("state"));
        fs::remove_all(tree_.Path("dev/NVDATA"));
        WriteFile(tree_.Path("dev/NVDATA/FileLocations.ini"),
                  std::string("[debugging]\nIsIniLogOn=1\n") +
                      (c.releaseMode ? "DataDirectoryReleaseMode=1\n" : ""));
        Orvane::Utilities::ResetRedirectionSwitchesForTesting();
        Orvane::Utilities::PersistentKeyValueMapManager::Instance().SetDataLocation({});
        if (c.load) {
            // A version of "<NA>" leaves the folder named by the product alone, as the third case
            // expects.
            UtilProfileLoad(c.product, c.version, "x");
        }
        char buffer[8];
        UtilGetPrivateProfileString("S", "k", "", buffer, sizeof buffer, Ini("x.ini").c_str());
        const std::string trace = ReadFile(tree_.Path(c.traceFile));
        EXPECT_NE(trace.find("_UtilGetPrivateProfileString, Section,\"S\",Key ,\"k\""),
                  std::string::npos)
            << c.name << ": " << trace;
        // State was wiped at the top of the loop, so the default trace path now holds only this
        // case's lines, and the load is the only one of them.
        if (c.load && !c.releaseMode) {
            // Only the load itself is traced where the trace was before it.
            const std::vector<std::string> loadOnly = {
                Line(kRerouted, 198, "UtilProfileLoad Called.")};
            EXPECT_EQ(TraceLines(), loadOnly) << c.name;
        }
    }
}

TEST_F(TraceSwitchTest, SwitchValuesAreKept) {
    WriteSwitches("DataDirectoryReleaseMode=1\nIniLegacyMode=1\nIsIniLogOn=0\n");
    // Each switch that was read is kept, and a 0 keeps isIniLogOn false.
    const auto& switches = Orvane::Utilities::GetRedirectionSwitches();
    EXPECT_TRUE(switches.dataDirectoryReleaseMode);
    EXPECT_TRUE(switches.iniLegacyMode);
    EXPECT_FALSE(switches.isIniLogOn);
}

TEST_F(TraceSwitchTest, UnwritableTraceFolderDropsTheLine) {
    TraceOn();
    // A file named state blocks the trace folder, yet the unload still returns 0 and the read
    // returns 4, the length of the default "dflt"; only the trace line is lost.
    WriteFile(tree_.Path("state"), "a file, not a folder");
    EXPECT_EQ(UtilProfileUnload(), 0);
    char buffer[8];
    EXPECT_EQ(
        _UtilGetPrivateProfileString("a", "b", "dflt", buffer, 8, Ini("x.ini").c_str(), "s", 1),
        4u);
}

struct LayoutCase {
    const char* moduleFolder;
    const char* fileLocations;
    const char* developerData;
};

TEST(DevelopmentLayoutTest, NvexeLevelMapsToNvdata) {
    const std::vector<LayoutCase> cases = {
        {"/opt/app/lib/", "/opt/app/lib/FileLocations.ini", ""},
        {"/src/NVEXE/", "/src/NVDATA/FileLocations.ini", "/src/NVDATA/"},
        {"/src/NVEXE/debug/", "/src/NVDATA/debug/FileLocations.ini", "/src/NVDATA/"},
        {"/a/NVEXE/b/NVEXE/c/", "/a/NVEXE/b/NVDATA/c/FileLocations.ini", "/a/NVEXE/b/NVDATA/"},
        {"/src/nvexe/", "/src/nvexe/FileLocations.ini", ""},
        {"/src/XNVEXE/", "/src/XNVEXE/FileLocations.ini", ""},
    };
    // The last path component that is exactly NVEXE becomes NVDATA, with the rest of the path kept
    // below it. Given "/a/NVEXE/b/NVEXE/c/", only the second NVEXE changes and the developer data
    // folder is "/a/NVEXE/b/NVDATA/". Lower case or a longer name does not match, and then
    // FileLocations.ini lies beside the module and the developer folder is empty.
    for (const LayoutCase& c : cases) {
        EXPECT_EQ(Orvane::Utilities::FileLocationsIniPath(c.moduleFolder), c.fileLocations)
            << c.moduleFolder;
        EXPECT_EQ(Orvane::Utilities::DeveloperDataDirectory(c.moduleFolder), c.developerData)
            << c.moduleFolder;
    }
}

TEST(RunningModuleFolderTest, IsTheFolderOfTheFileHoldingOurCode) {
    // An empty override makes RunningModuleFolder look up the real module, a folder path that ends
    // with '/'.
    platform::SetRunningModuleFolderForTesting("");
    // The tests link the library's objects into their own executable.
    const std::string exe = fs::canonical("/proc/self/exe").string();
    EXPECT_EQ(platform::RunningModuleFolder(), exe.substr(0, exe.rfind('/') + 1));
}

}  // namespace
}  // namespace nvse::testing
