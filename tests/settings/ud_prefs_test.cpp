/*
 * Checks how UDPrefs reads the [CONFIG] section of the settings file at SettingsPath(). Each test
 * writes or removes that file first, then builds a fresh UDPrefs, whose getters report what it
 * read. The cases cover defaults for a missing, empty, damaged or unreadable file, and for a
 * folder in its place. They also cover integer parsing with clamping, the cutting of long values,
 * the MinidumpType-to-flag mapping, and the rule that only the file at SettingsPath() is read.
 */
#include "settings/ud_prefs.h"

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "settings/settings_fixture.h"

namespace nvse::testing {
namespace {

namespace fs = std::filesystem;

// The URLs a UDPrefs reports when the settings give none; ExpectDefaults compares against them.
constexpr const char* kDefaultSend2Url = "https://reports.orvane.example/j/crashbin";
constexpr const char* kDefaultDtdUrl = "http://reports.orvane.example/dtds/nvncrashbin.dtd";

class UDPrefsTest : public SettingsFixture {
  protected:
    // Truncates and replaces the whole file, so each call drops whatever an earlier call in the
    // same test wrote.
    void WriteSettings(const std::string& text) { WriteFile(SettingsPath(), text); }
    // The file then holds only this one key under [CONFIG], so every other getter falls back to
    // its default.
    void WriteConfigKey(const std::string& key, const std::string& value) {
        WriteSettings("[CONFIG]\n" + key + "=" + value + "\n");
    }
};

// The values of a UDPrefs without usable settings: CleanUp and ShowErrorCodeRepID are 1, the two
// URLs are the constants above, and the rest are 0.
void ExpectDefaults(const UDPrefs& prefs) {
    EXPECT_EQ(prefs.GetAskArchiveLocation(), 0);
    EXPECT_EQ(prefs.GetSkipPosting(), 0);
    EXPECT_EQ(prefs.GetCleanUp(), 1);
    EXPECT_EQ(prefs.GetReportBuildArgument(), 0);
    EXPECT_STREQ(prefs.GetSend2Url(), kDefaultSend2Url);
    EXPECT_STREQ(prefs.GetDtdUrl(), kDefaultDtdUrl);
    EXPECT_EQ(prefs.GetInetSession(), 0);
    EXPECT_EQ(prefs.GetMinidumpFlags(), 0u);
    EXPECT_EQ(prefs.GetShowErrorCodeRepID(), 1);
    EXPECT_EQ(prefs.GetLogFileLocation(), 0);
    EXPECT_EQ(prefs.GetNonInteractiveSend(), 0);
    EXPECT_EQ(prefs.GetNonInteractiveRetry(), 0);
}

TEST_F(UDPrefsTest, MissingSettingsFileGivesDefaults) {
    ExpectDefaults(UDPrefs());
}

// The section name matches in any case ([config] here, [CONFIG] elsewhere), and keys in other
// sections are ignored. Spaces around the equals sign are dropped, and double quotes around a
// value are stripped.
TEST_F(UDPrefsTest, ValuesComeFromSectionConfig) {
    WriteSettings(
        "; settings of the error reporter\n"
        "[other]\nSend2Url=https://wrong.example/\n"
        "[config]\n"
        "Send2Url = https://collector.example:8443/j/crashbin\n"
        "DtdUrl=\"http://collector.example/dtd\"\n"
        "InetSession=7\n"
        "ShowErrorCodeRepID=3\n"
        "LogFileLocation=2\n"
        "MinidumpType=4\n"
        "NonInteractiveSend=1\n"
        "NonInteractiveRetry=1\n");
    const UDPrefs prefs;
    EXPECT_STREQ(prefs.GetSend2Url(), "https://collector.example:8443/j/crashbin");
    EXPECT_STREQ(prefs.GetDtdUrl(), "http://collector.example/dtd");
    EXPECT_EQ(prefs.GetInetSession(), 7);
    EXPECT_EQ(prefs.GetShowErrorCodeRepID(), 3);
    EXPECT_EQ(prefs.GetLogFileLocation(), 2);
    // MinidumpType=4 gives flag 8, which fits the mapping tested below: 1 shifted left 4-1 places.
    EXPECT_EQ(prefs.GetMinidumpFlags(), 8u);
    EXPECT_EQ(prefs.GetNonInteractiveSend(), 1);
    EXPECT_EQ(prefs.GetNonInteractiveRetry(), 1);
    // The fixed values are not settings.
    EXPECT_EQ(prefs.GetCleanUp(), 1);
    EXPECT_EQ(prefs.GetSkipPosting(), 0);
}

struct IntCase {
    const char* text;
    std::int32_t expected;
};

// Only a leading decimal number is taken, with an optional sign. "12abc" gives 12, and "0x10"
// gives 0 because only the 0 is read. Values past the int32 range clamp to its bounds, so
// 99999999999 becomes 2147483647.
TEST_F(UDPrefsTest, IntegerKeysTakeTheLeadingNumber) {
    const std::vector<IntCase> cases = {
        {"7", 7},
        {"abc", 0},
        {"12abc", 12},
        {"-3", -3},
        {"+5", 5},
        {"0x10", 0},
        {"", 0},
        {"2147483647", 2147483647},
        {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1},
    };
    for (const IntCase& c : cases) {
        WriteConfigKey("InetSession", c.text);
        // A fresh UDPrefs per case rereads the file just rewritten; the streamed text names the
        // failing input.
        EXPECT_EQ(UDPrefs().GetInetSession(), c.expected) << "'" << c.text << "'";
    }
}

// An empty value counts as absent, so the URLs and ShowErrorCodeRepID return to their defaults
// rather than becoming empty or 0. The empty sign-on keys leave every checked getter at its
// default too.
TEST_F(UDPrefsTest, EmptyValuesGiveDefaults) {
    WriteSettings(
        "[CONFIG]\nSend2Url=\nDtdUrl=\nShowErrorCodeRepID=\nSignonLogin=\nSignonPassword=\n");
    ExpectDefaults(UDPrefs());
}

TEST_F(UDPrefsTest, LongUrlIsCutToTheField) {
    // The prefix is 26 characters, so the URL is exactly 700 characters, more than the 647 the
    // getter keeps.
    const std::string url = "https://collector.example/" + std::string(700 - 26, 'u');
    ASSERT_EQ(url.size(), 700u);
    WriteConfigKey("Send2Url", url);
    const UDPrefs prefs;
    // The value is cut to its first 647 characters rather than rejected, so it does not fall back
    // to the default.
    EXPECT_EQ(std::string(prefs.GetSend2Url()), url.substr(0, 647));
}

struct DumpCase {
    std::int32_t setting;
    std::uint32_t flags;
};

// The listed cases fit one rule: a setting n from 1 to 10 gives 1 shifted left n-1 places, so 3
// gives 4 and 10 gives 512. Zero, negatives and anything above 10 give no flag.
TEST_F(UDPrefsTest, MinidumpTypeSelectsOneFlag) {
    const std::vector<DumpCase> cases = {
        {0, 0},
        {1, 1},
        {2, 2},
        {3, 4},
        {9, 256},
        {10, 512},
        {11, 0},
        {-1, 0},
        {32, 0},
        {2147483647, 0},
        {-2147483647 - 1, 0},
    };
    for (const DumpCase& c : cases) {
        EXPECT_EQ(UDPrefs::MinidumpFlagsFromSetting(c.setting), c.flags) << c.setting;
    }
    // The same mapping is checked through the settings file, including the out-of-range 11.
    for (const DumpCase& c : std::vector<DumpCase>{{3, 4}, {10, 512}, {0, 0}, {11, 0}}) {
        WriteConfigKey("MinidumpType", std::to_string(c.setting));
        EXPECT_EQ(UDPrefs().GetMinidumpFlags(), c.flags) << c.setting;
    }
}

// Each UDPrefs reads the file when it is built, so a rewrite or a removal shows in the next
// object. After the removal InetSession falls back to 0.
TEST_F(UDPrefsTest, EveryRecordReadsTheFileAfresh) {
    WriteConfigKey("InetSession", "1");
    EXPECT_EQ(UDPrefs().GetInetSession(), 1);
    WriteConfigKey("InetSession", "2");
    EXPECT_EQ(UDPrefs().GetInetSession(), 2);
    fs::remove(SettingsPath());
    EXPECT_EQ(UDPrefs().GetInetSession(), 0);
}

// A host path without a slash leaves UDPrefs with no settings file name. The URLs then come back
// empty rather than with their defaults, while ShowErrorCodeRepID and CleanUp keep theirs.
TEST_F(UDPrefsTest, NoSettingsFileNameLeavesUrlsEmpty) {
    platform::SetHostExecutablePathForTesting("no-folder");
    const UDPrefs prefs;
    EXPECT_STREQ(prefs.GetSend2Url(), "");
    EXPECT_STREQ(prefs.GetDtdUrl(), "");
    EXPECT_EQ(prefs.GetShowErrorCodeRepID(), 1);
    EXPECT_EQ(prefs.GetCleanUp(), 1);
}

TEST_F(UDPrefsTest, SettingsFileOfAnotherFolderIsNotRead) {
    // Files of the same name at the tree root and under home are ignored; only the one at
    // SettingsPath() counts.
    WriteFile(tree_.Path("SendError.ini"), "[CONFIG]\nInetSession=5\n");
    WriteFile(tree_.Path("home/SendError.ini"), "[CONFIG]\nInetSession=5\n");
    EXPECT_EQ(UDPrefs().GetInetSession(), 0);
}

// Fixed seed, so every run gets the same pseudo-random bytes: each byte takes the bits above the
// lowest 16 of the state after a linear congruential step.
std::string Garbage(std::size_t size) {
    std::string bytes(size, '\0');
    unsigned state = 12345;
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 16);
    }
    return bytes;
}

// A header that is too long, unterminated or followed by text on the same line does not open the
// section, so the InetSession lines after it are not taken.
TEST_F(UDPrefsTest, DamagedSettingsFilesGiveDefaults) {
    const std::string longLine(100000, 'x');
    const std::vector<std::pair<const char*, std::string>> files = {
        {"binary garbage", Garbage(64 * 1024)},
        {"zero bytes", std::string(5000, '\0')},
        {"100,000-character line", longLine + "\n"},
        {"100,000-character key", "[CONFIG]\n" + longLine + "=1\n"},
        {"100,000-character section", "[" + longLine + "]\nInetSession=3\n"},
        {"unterminated section", "[CONFIG\nInetSession=3\n"},
        {"no line ends", "[CONFIG]" + longLine},
        {"empty", ""},
    };
    for (const auto& [what, bytes] : files) {
        // Names the damaged file in any failure that ExpectDefaults reports.
        SCOPED_TRACE(what);
        WriteSettings(bytes);
        ExpectDefaults(UDPrefs());
    }
}

// Oversized values are cut, not rejected, and a 100,000-digit number clamps to the int32 maximum.
// The MinidumpType line after these long lines is still read and gives flag 2.
TEST_F(UDPrefsTest, LongValuesAreCutNotOverrun) {
    const std::string longValue(100000, 'v');
    WriteSettings("[CONFIG]\nSend2Url=" + longValue + "\nDtdUrl=" + longValue +
                  "\nInetSession=" + std::string(100000, '9') + "\nMinidumpType=2\n");
    const UDPrefs prefs;
    EXPECT_EQ(std::string(prefs.GetSend2Url()), longValue.substr(0, 647));
    EXPECT_EQ(std::string(prefs.GetDtdUrl()), longValue.substr(0, 647));
    EXPECT_EQ(prefs.GetInetSession(), 2147483647);
    EXPECT_EQ(prefs.GetMinidumpFlags(), 2u);
}

TEST_F(UDPrefsTest, UnreadableSettingsFileGivesDefaults) {
    WriteConfigKey("InetSession", "4");
    fs::permissions(SettingsPath(), fs::perms::none);
    // File permissions do not stop a privileged user, so the test is skipped when the file can
    // still be read.
    if (access(SettingsPath().c_str(), R_OK) == 0) {
        GTEST_SKIP() << "running with a user that may read anything";
    }
    ExpectDefaults(UDPrefs());
}

TEST_F(UDPrefsTest, FolderInPlaceOfSettingsFileGivesDefaults) {
    // Makes a folder at the settings file's path, so the name exists but cannot be read as a file.
    fs::create_directories(SettingsPath());
    ExpectDefaults(UDPrefs());
}

}  // namespace
}  // namespace nvse::testing
