// The XML key-value repositories behind the host's listed files, through the public header.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "profile/file_table.h"
#include "profile/repository_fixture.h"

namespace nvse::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A repository text with a UTF-16 declaration, two comments and two IniFile entries with
// upper-case names. Its keys cover four cases: with a value, with an empty Value, with no Value
// element, and with an escaped ampersand. Tests write it with WriteRepository before reading.
const std::string kRepositoryText =
    "<?xml version=\"1.0\" encoding=\"UTF-16\" ?>\n"
    "<!-- the product's settings; edited by hand -->\n"
    "<KeyValueRepository>\n"
    "  <IniFile name=\"PREFS.INI\">\n"
    "    <Section name=\"Window\">\n"
    "      <Key name=\"Width\"><Value>640</Value></Key>\n"
    "      <Key name=\"Height\"><Value>480</Value></Key>\n"
    "      <Key name=\"Empty\"><Value></Value></Key>\n"
    "      <Key name=\"NoValue\"/>\n"
    "    </Section>\n"
    "    <!-- recent files follow -->\n"
    "    <Section name=\"Recent\">\n"
    "      <Key name=\"File1\"><Value>/home/me/a &amp; b.txt</Value></Key>\n"
    "    </Section>\n"
    "  </IniFile>\n"
    "  <IniFile name=\"OTHER.INI\">\n"
    "    <Section name=\"Window\"><Key name=\"Width\"><Value>1</Value></Key></Section>\n"
    "  </IniFile>\n"
    "</KeyValueRepository>\n";

class RepositoryTest : public RepositoryFixture {};

// A file is matched by its base name alone, and file, section and key names all match regardless
// of case. &amp; reads back as &. A null key lists the section's keys and a null section lists the
// file's sections, each name followed by a zero byte. Only PREFS.INI's own sections appear, never
// OTHER.INI's.
TEST_F(RepositoryTest, ValueKeyListAndSectionListFromARepository) {
    WriteRepository(MainRepository(), kRepositoryText);
    EXPECT_EQ(Get("Prefs.ini", "Window", "Width"), "640");
    EXPECT_EQ(Get("/any/folder/PREFS.INI", "WINDOW", "height"), "480")
        << "the folder never matters, names are compared without regard to case";
    EXPECT_EQ(Get("Prefs.ini", "Recent", "File1"), "/home/me/a & b.txt");
    EXPECT_EQ(Get("Prefs.ini", "Window", nullptr), "Width\0Height\0Empty\0NoValue\0"s);
    EXPECT_EQ(Get("Prefs.ini", nullptr, nullptr), "Window\0Recent\0"s);

    // The full list "Window\0Recent\0\0" needs 15 bytes. With 8 only "Window" fits, plus two zero
    // bytes, and the return value 6 counts just its characters.
    char small[8];
    EXPECT_EQ(UtilGetPrivateProfileSectionNames(small, sizeof small, "Prefs.ini"), 6u);
    EXPECT_EQ(std::string(small, 8), "Window\0\0"s) << "a cut list still ends in two zeros";
    EXPECT_EQ(UtilGetPrivateProfileInt("Window", "Width", 7, "Prefs.ini"), 640);
}

// An empty Value and a Key with no Value element count as missing, just like an absent key or
// section. Listing the keys of a missing section gives the default, here "". A file with no
// repository on disk yet also gives the default, and the Int variant returns its own default of
// −3.
TEST_F(RepositoryTest, MissingOrEmptyValuesGiveTheDefault) {
    WriteRepository(MainRepository(), kRepositoryText);
    const std::vector<std::pair<const char*, const char*>> missing = {
        {"Window", "Depth"}, {"Window", "Empty"}, {"Window", "NoValue"}, {"Nowhere", "Width"}};
    for (const auto& [section, key] : missing) {
        EXPECT_EQ(Get("Prefs.ini", section, key), "<default>") << section << "/" << key;
    }
    EXPECT_EQ(Get("Prefs.ini", "Nowhere", nullptr, ""), "") << "no keys: the empty default";
    EXPECT_EQ(Get("User.ini", "Window", "Width"), "<default>") << "no repository file yet";
    EXPECT_EQ(UtilGetPrivateProfileInt("Window", "Depth", -3, "Prefs.ini"), -3);
}

// Differently cased file names reach the same IniFile. Markup characters in values round-trip. The
// repository is written as UTF-16LE with an FF FE mark and a UTF-16 declaration. The repository
// gets mode 0600, and its newly made folder 0700.
TEST_F(RepositoryTest, SetCreatesRepositoryFileSectionAndKey) {
    ASSERT_TRUE(Set("Prefs.ini", "Window", "Width", "800"));
    ASSERT_TRUE(Set("prefs.INI", "Window", "Height", "600"));
    ASSERT_TRUE(Set("Prefs.ini", "Colours", "Back", "#fff <&> \"x\""));
    EXPECT_EQ(Get("Prefs.ini", "Window", "Width"), "800");
    EXPECT_EQ(Get("Prefs.ini", "Colours", "Back"), "#fff <&> \"x\"");
    EXPECT_EQ(Get("Prefs.ini", nullptr, nullptr), "Window\0Colours\0"s);

    const std::string bytes = ReadFile(MainRepository());
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE") << "UTF-16 with a byte order mark";
    const std::string text = RepositoryText(MainRepository());
    EXPECT_NE(text.find("encoding=\"UTF-16\""), std::string::npos) << text;
    EXPECT_NE(text.find("<KeyValueRepository>"), std::string::npos) << text;
    EXPECT_NE(text.find("<IniFile name=\"PREFS.INI\">"), std::string::npos) << text;
    EXPECT_NE(text.find("<Section name=\"Window\">"), std::string::npos) << text;
    EXPECT_NE(text.find("<Key name=\"Width\">"), std::string::npos) << text;
    EXPECT_NE(text.find("<Value>800</Value>"), std::string::npos) << text;

    struct stat info {};
    ASSERT_EQ(::stat(MainRepository().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(AppFolder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "missing folders are made 0700";

    // Another process (a fresh manager) sees the same values.
    UtilProfileUnload();
    EXPECT_EQ(Get("Prefs.ini", "Window", "Height"), "600");
}

// The table sends Prefs.ini to the main repository, user.ini to the profile repository and
// TaxTables.ini to the payroll repository. plain.ini, marked "ini", is written as an INI file
// named PLAIN.INI in the application folder. A file the table cannot place is written as an INI
// file at the path the caller gave.
TEST_F(RepositoryTest, EachFileGoesToItsRepositoryAndFolder) {
    ASSERT_TRUE(Set("Prefs.ini", "S", "k", "main"));
    ASSERT_TRUE(Set("user.ini", "S", "k", "profile"));
    ASSERT_TRUE(Set("TaxTables.ini", "S", "k", "payroll"));
    ASSERT_TRUE(Set("plain.ini", "S", "k", "ini"));
    EXPECT_NE(RepositoryText(MainRepository()).find("main"), std::string::npos);
    EXPECT_NE(RepositoryText(ProfileRepository()).find("profile"), std::string::npos);
    EXPECT_NE(RepositoryText(PayrollRepository()).find("payroll"), std::string::npos);
    EXPECT_EQ(ReadFile(AppFolder() + "PLAIN.INI"), "[S]\nk=ini\n")
        << "a file the table marks \"ini\" stays an INI file in its folder";
    EXPECT_EQ(Get("TAXTABLES.INI", "S", "k"), "payroll");
    // Lines the table cannot use leave their files unlisted: INI files where the caller says.
    ASSERT_TRUE(Set(Ini("unknown.ini").c_str(), "S", "k", "v"));
    EXPECT_TRUE(fs::exists(Ini("unknown.ini")));
}

// A null value deletes the key, and deleting it again still succeeds. A null entry list deletes
// the whole section, matched regardless of case, but only in PREFS.INI; OTHER.INI keeps its own
// Window section.
TEST_F(RepositoryTest, DeleteKeyAndSection) {
    WriteRepository(MainRepository(), kRepositoryText);
    ASSERT_TRUE(Set("Prefs.ini", "Window", "Height", nullptr));
    EXPECT_EQ(Get("Prefs.ini", "Window", "Height"), "<default>");
    EXPECT_EQ(Get("Prefs.ini", "Window", "Width"), "640");
    ASSERT_TRUE(Set("Prefs.ini", "Window", "Height", nullptr)) << "deleting what is gone is fine";

    const char* noEntries = nullptr;
    ASSERT_TRUE(UtilWritePrivateProfileSection("window", noEntries, "Prefs.ini"));
    EXPECT_EQ(Get("Prefs.ini", nullptr, nullptr), "Recent\0"s);
    EXPECT_EQ(Get("Prefs.ini", "Window", "Width"), "<default>");
    EXPECT_NE(RepositoryText(MainRepository())
                  .find("<IniFile name=\"OTHER.INI\">\n    <Section name=\"Window\">"),
              std::string::npos)
        << "other files keep their sections: " << RepositoryText(MainRepository());

    // The entries are zero-separated "key=value" strings; the literal's implicit final zero ends
    // the list with two zeros. Height no longer appears because the Window section was deleted
    // above.
    ASSERT_TRUE(UtilWritePrivateProfileSection("New", "a=1\0b=2\0", "Prefs.ini"));
    EXPECT_EQ(Get("Prefs.ini", "New", nullptr), "a\0b\0"s);
    const std::string text = RepositoryText(MainRepository());
    EXPECT_EQ(text.find("Height"), std::string::npos) << text;
}

// Rewriting a value keeps the UTF-16 declaration at the very start (rfind at position 0 tests for
// a prefix) and leaves both hand-written comments in place.
TEST_F(RepositoryTest, CommentsAndDeclarationAreKeptWhenWritten) {
    WriteRepository(MainRepository(), kRepositoryText);
    ASSERT_TRUE(Set("Prefs.ini", "Window", "Width", "1024"));
    const std::string text = RepositoryText(MainRepository());
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-16\"", 0), 0u) << text;
    EXPECT_NE(text.find("<!-- the product's settings; edited by hand -->"), std::string::npos)
        << text;
    EXPECT_NE(text.find("<!-- recent files follow -->"), std::string::npos) << text;
    EXPECT_NE(text.find("<Value>1024</Value>"), std::string::npos) << text;
    EXPECT_EQ(Get("Prefs.ini", "Recent", "File1"), "/home/me/a & b.txt");
}

// Each name serves as both the section and the key of entry i and holds "value i". After
// unloading, each must be found exactly. None may match the plain section or key "a", and "k' or
// '1'='1" must not reach Width. Quotes, brackets, slashes, UTF-8, an invalid 0xFF byte and control
// characters are all stored as given.
TEST_F(RepositoryTest, NamesWithQuotesAndBracketsFindExactlyThatName) {
    const std::vector<std::string> names = {
        "a'b",         "a\"b", "x]y", "p/q", "@name", "k' or '1'='1",      "']/Key[@name='Width",
        "a]b'",        "[s]",  "*",   "..",  "a b",   "\xc3\xa9t\xc3\xa9", "bad\xff",
        "tab\tand\x01"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string value = "value " + std::to_string(i);
        ASSERT_TRUE(Set("Prefs.ini", names[i].c_str(), names[i].c_str(), value.c_str()))
            << names[i];
    }
    ASSERT_TRUE(Set("Prefs.ini", "a", "a", "plain"));
    UtilProfileUnload();  // read back from the file
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(Get("Prefs.ini", names[i].c_str(), names[i].c_str()),
                  "value " + std::to_string(i))
            << names[i];
        EXPECT_EQ(Get("Prefs.ini", names[i].c_str(), "a"), "<default>") << names[i];
    }
    EXPECT_EQ(Get("Prefs.ini", "a", "a"), "plain");
    EXPECT_EQ(Get("Prefs.ini", "k' or '1'='1", "Width"), "<default>");
    // File names with those characters are file names like any other.
    ASSERT_TRUE(Set("x']@y.bid", "S", "k", "bid"));
    EXPECT_EQ(Get("X']@Y.BID", "S", "k"), "bid");
    EXPECT_EQ(Get("x.bid", "S", "k"), "<default>");
}

// .bid files join the main repository and .psm files the payroll repository, under upper-cased
// names, whatever folder was given. No file is made at /somewhere. With IniLegacyMode both become
// INI files instead: .bid in the application folder, and .psm in components/payroll beneath it.
TEST_F(RepositoryTest, BidAndPsmFilesJoinTheTable) {
    ASSERT_TRUE(Set("/somewhere/Job42.bid", "Bid", "Total", "1200"));
    ASSERT_TRUE(Set("Employees.PSM", "Pay", "Rate", "31"));
    EXPECT_FALSE(fs::exists("/somewhere/Job42.bid"));
    EXPECT_NE(RepositoryText(MainRepository()).find("<IniFile name=\"JOB42.BID\">"),
              std::string::npos);
    EXPECT_NE(RepositoryText(PayrollRepository()).find("<IniFile name=\"EMPLOYEES.PSM\">"),
              std::string::npos);
    EXPECT_EQ(Get("job42.BID", "Bid", "Total"), "1200");
    EXPECT_EQ(Get("EMPLOYEES.psm", "Pay", "Rate"), "31");
    // With IniLegacyMode they are INI files in their folders.
    WriteSwitches("IniLegacyMode=1\n");
    UtilProfileUnload();
    ASSERT_TRUE(Set("Job42.bid", "Bid", "Total", "7"));
    EXPECT_EQ(ReadFile(AppFolder() + "Job42.bid"), "[Bid]\nTotal=7\n");
    ASSERT_TRUE(Set("x.psm", "Pay", "Rate", "8"));
    EXPECT_EQ(ReadFile(AppFolder() + "components/payroll/x.psm"), "[Pay]\nRate=8\n");
}

// In IniLegacyMode, listed files stay INI files and no main repository is made. Prefs.ini uses the
// spelling the table gives, while User.ini goes to the profile folder in upper case.
TEST_F(RepositoryTest, IniLegacyModeKeepsListedFilesAsIniFiles) {
    WriteSwitches("IniLegacyMode=1\n");
    UtilProfileUnload();
    ASSERT_TRUE(Set("Prefs.ini", "Window", "Width", "800"));
    ASSERT_TRUE(Set("User.ini", "Window", "Width", "900"));
    EXPECT_EQ(ReadFile(AppFolder() + "Prefs.ini"), "[Window]\nWidth=800\n")
        << "the name as the table writes it";
    EXPECT_EQ(ReadFile(tree_.Path("state/Orvane/Norvik/USER.INI")), "[Window]\nWidth=900\n");
    EXPECT_FALSE(fs::exists(MainRepository()));
    EXPECT_EQ(Get("PREFS.INI", "Window", "Width"), "800");
    EXPECT_EQ(Get("Prefs.ini", "Window", "Height"), "<default>");
}

// Setting DataDirectoryReleaseMode puts data under dev/NVDATA, next to the module's tree. The
// switches are cached, so each change needs ResetRedirectionSwitchesForTesting plus an unload
// before it takes effect. With IniLegacyMode also set, TaxTables.ini becomes an INI file in
// dev/NVDATA.
TEST_F(RepositoryTest, ReleaseModeUsesTheDevelopmentTree) {
    // The module lies in <tree>/dev/NVEXE/bin/; its switches in <tree>/dev/NVDATA/bin/.
    const std::string module = tree_.Folder("dev/NVEXE/bin") + "/";
    platform::SetRunningModuleFolderForTesting(module);
    WriteFile(tree_.Path("dev/NVDATA/bin/FileLocations.ini"),
              "[debugging]\nDataDirectoryReleaseMode=1\n");
    Orvane::Utilities::ResetRedirectionSwitchesForTesting();
    UtilProfileUnload();
    ASSERT_TRUE(Set("Prefs.ini", "S", "k", "dev"));
    EXPECT_NE(RepositoryText(tree_.Path("dev/NVDATA/MainRepository.xml")).find("dev"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(MainRepository()));

    WriteFile(tree_.Path("dev/NVDATA/bin/FileLocations.ini"),
              "[debugging]\nDataDirectoryReleaseMode=1\nIniLegacyMode=1\n");
    Orvane::Utilities::ResetRedirectionSwitchesForTesting();
    UtilProfileUnload();
    ASSERT_TRUE(Set("TaxTables.ini", "S", "k", "legacy"));
    EXPECT_EQ(ReadFile(tree_.Path("dev/NVDATA/TaxTables.ini")), "[S]\nk=legacy\n");
}

// The product folder is "<name> <version>", and the payroll repository sits in components/payroll
// beneath it. A version of "<NA>" leaves only the name.
TEST_F(RepositoryTest, DataLocationNamesTheProductFolder) {
    UtilProfileLoad("Norvik Pro", "21.0", "x");
    ASSERT_TRUE(Set("Prefs.ini", "S", "k", "v"));
    ASSERT_TRUE(Set("TaxTables.ini", "S", "k", "v"));
    EXPECT_TRUE(fs::exists(tree_.Path("state/Orvane/Norvik Pro 21.0/MainRepository.xml")));
    EXPECT_TRUE(fs::exists(
        tree_.Path("state/Orvane/Norvik Pro 21.0/components/payroll/PayrollRepository.xml")));
    UtilProfileLoad("Norvik", "<NA>", nullptr);
    ASSERT_TRUE(Set("Prefs.ini", "S", "k", "v"));
    EXPECT_TRUE(fs::exists(tree_.Path("state/Orvane/Norvik/MainRepository.xml")));
}

// A [Repositories] line sets the main repository's folder kind and file name. The line named "ini"
// produces no repository file.
TEST_F(RepositoryTest, RepositoryPlacesComeFromTheTable) {
    WriteTable(std::string(kHostTable) +
               "[Repositories]\n"
               "main = ApplicationVersionIndependentCommonDataDirectory, Settings.xml\n"
               "ini = ApplicationCommonDataDirectory, Never.xml\n");
    ASSERT_TRUE(Set("Prefs.ini", "S", "k", "v"));
    EXPECT_TRUE(fs::exists(tree_.Path("state/Orvane/Norvik/Settings.xml")));
    EXPECT_FALSE(fs::exists(AppFolder() + "Never.xml"));
}

// Without a table, every file is an INI file at the caller's path and no repository is made.
TEST_F(RepositoryTest, NoTableSendsEveryFileToTheIniStore) {
    fs::remove(tree_.Path("App/SettingsFileTable.ini"));
    UtilProfileUnload();
    ASSERT_TRUE(Set(Ini("Prefs.ini").c_str(), "S", "k", "v"));
    EXPECT_EQ(ReadFile(Ini("Prefs.ini")), "[S]\nk=v\n");
    EXPECT_FALSE(fs::exists(MainRepository()));
}

struct MigrationCase {
    const char* what;
    // These files already exist in the application folder before the INI file is read.
    std::vector<std::string> earlierNames;  // ".old<n>" files that exist already
    std::string movedTo;
};

// The first read migrates the INI file into the repository. Names are upper-cased, spaces around
// '=' are dropped, empty sections are kept and a 6000-character value survives. The INI file is
// then renamed to .old<n> with the lowest free n: none taken gives old0, old0 taken gives old1,
// and only old1 taken gives old0. Earlier files are left alone.
TEST_F(RepositoryTest, MigrationCopiesTheIniFileAndMovesItAside) {
    const std::vector<MigrationCase> cases = {
        {"first migration", {}, "Prefs.ini.old0"},
        {"an earlier one left .old0", {"Prefs.ini.old0"}, "Prefs.ini.old1"},
        {"gaps are filled", {"Prefs.ini.old1"}, "Prefs.ini.old0"},
    };
    const std::string ini =
        "; the old settings\n[Window]\nWidth=640\nheight = 480\n[Recent]\nFile1=a.txt\n"
        "Long=" +
        std::string(6000, 'x') + "\n[EmptySection]\n";
    for (const MigrationCase& c : cases) {
        fs::remove_all(AppFolder());
        for (const std::string& name : c.earlierNames) {
            WriteFile(AppFolder() + name, "earlier");
        }
        WriteFile(AppFolder() + "Prefs.ini", ini);
        UtilProfileUnload();

        EXPECT_EQ(Get("Prefs.ini", "Window", "Width"), "640") << c.what;
        EXPECT_EQ(Get("Prefs.ini", "window", "HEIGHT"), "480") << c.what;
        EXPECT_EQ(Get("Prefs.ini", "Recent", "Long"), std::string(6000, 'x')) << c.what;
        EXPECT_EQ(Get("Prefs.ini", nullptr, nullptr), "WINDOW\0RECENT\0EMPTYSECTION\0"s)
            << c.what << ": names in upper case, empty sections too";
        EXPECT_FALSE(fs::exists(AppFolder() + "Prefs.ini")) << c.what;
        EXPECT_EQ(ReadFile(AppFolder() + c.movedTo), ini) << c.what;
        for (const std::string& name : c.earlierNames) {
            EXPECT_EQ(ReadFile(AppFolder() + name), "earlier") << c.what;
        }
    }
}

// Once the repository exists, a later INI file is neither copied nor renamed. The repository's 800
// stands, and the first migration's .old0 is the only earlier copy, so no .old1 appears.
TEST_F(RepositoryTest, MigrationHappensOnceAndNeverOverTheRepository) {
    WriteFile(AppFolder() + "Prefs.ini", "[Window]\nWidth=640\n");
    EXPECT_EQ(Get("Prefs.ini", "Window", "Width"), "640");
    ASSERT_TRUE(Set("Prefs.ini", "Window", "Width", "800"));
    // An INI file that turns up later is not copied over the repository's values.
    WriteFile(AppFolder() + "Prefs.ini", "[Window]\nWidth=1\n");
    UtilProfileUnload();
    EXPECT_EQ(Get("Prefs.ini", "Window", "Width"), "800");
    EXPECT_EQ(ReadFile(AppFolder() + "Prefs.ini"), "[Window]\nWidth=1\n");
    EXPECT_FALSE(fs::exists(AppFolder() + "Prefs.ini.old1"));
}

// A plain file at the folder path stops the repository folder from being made. The INI file then
// stays in place and takes both reads and writes. Once the blocker is removed, a fresh manager
// migrates everything, including Height written in the meantime, and renames the INI to .old0.
TEST_F(RepositoryTest, FailedMigrationLeavesTheIniFileInUse) {
    // The main repository's folder cannot be made: a file stands where it should be.
    WriteTable(std::string(kHostTable) +
               "[Repositories]\nmain = ApplicationVersionIndependentCommonDataDirectory, R.xml\n");
    WriteFile(tree_.Path("state/Orvane/Norvik"), "a file, not a folder");
    WriteFile(AppFolder() + "Prefs.ini", "[Window]\nWidth=640\n");
    EXPECT_EQ(Get("Prefs.ini", "Window", "Width"), "640");
    EXPECT_EQ(ReadFile(AppFolder() + "Prefs.ini"), "[Window]\nWidth=640\n");
    EXPECT_FALSE(fs::exists(AppFolder() + "Prefs.ini.old0"));
    ASSERT_TRUE(Set("Prefs.ini", "Window", "Height", "480"));
    EXPECT_EQ(ReadFile(AppFolder() + "Prefs.ini"), "[Window]\nWidth=640\nHeight=480\n");

    // Once the folder can be made, the next manager copies every value.
    fs::remove(tree_.Path("state/Orvane/Norvik"));
    UtilProfileUnload();
    EXPECT_EQ(Get("Prefs.ini", "Window", "Height"), "480");
    EXPECT_TRUE(fs::exists(tree_.Path("state/Orvane/Norvik/R.xml")));
    EXPECT_TRUE(fs::exists(AppFolder() + "Prefs.ini.old0"));
}

struct RefusedCase {
    const char* what;
    std::string bytes;
};

TEST_F(RepositoryTest, RefusedRepositoriesGiveDefaultsAndAreKeptAsideBeforeAWrite) {
    // UTF-16LE text cut off mid-element, built by putting a zero byte after each ASCII byte.
    std::string utf16Garbage;
    for (const char c : std::string("<?xml version=\"1.0\"?><KeyValueRepository><IniFile")) {
        utf16Garbage += c;
        utf16Garbage += '\0';
    }
    std::string utf8 =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><KeyValueRepository><IniFile name=\"PREFS.INI\">"
        "<Section name=\"Window\"><Key name=\"Width\"><Value>640</Value></Key></Section>"
        "</IniFile></KeyValueRepository>";
    // Besides the cut-off text, the repository is refused when it is UTF-8, empty, or UTF-16 with
    // a root other than KeyValueRepository. Reads then give defaults and the file is left as it
    // is. The first write renames it to .corrupt0 and writes a new repository, and the trace
    // records both steps.
    const std::vector<RefusedCase> cases = {
        {"cut off", utf16Garbage},
        {"UTF-8", utf8},
        {"empty file", ""},
        {"other root", "\xFF\xFE<\0r\0/\0>\0"s},
    };
    TraceOn();
    for (const RefusedCase& c : cases) {
        fs::remove_all(AppFolder());
        WriteFile(MainRepository(), c.bytes);
        UtilProfileUnload();
        EXPECT_EQ(Get("Prefs.ini", "Window", "Width"), "<default>") << c.what;
        EXPECT_EQ(ReadFile(MainRepository()), c.bytes) << c.what << ": left as it is";
        ASSERT_TRUE(Set("Prefs.ini", "Window", "Width", "800")) << c.what;
        EXPECT_EQ(ReadFile(MainRepository() + ".corrupt0"), c.bytes) << c.what;
        EXPECT_EQ(Get("Prefs.ini", "Window", "Width"), "800") << c.what;
    }
    const std::string trace = ReadFile(TracePath());
    EXPECT_NE(trace.find("KeyValueStorage -- The repository " + MainRepository() + " is refused: "),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find("is kept as " + MainRepository() + ".corrupt0"), std::string::npos);
}

// A repository that is a symbolic link is refused, so its target's 640 is never read. The write
// moves the link aside as .corrupt0 and writes a regular file in its place, so the target never
// receives 800.
TEST_F(RepositoryTest, LinkedRepositoryIsRefusedAndItsTargetNeverWritten) {
    const std::string target = tree_.Path("elsewhere.xml");
    WriteRepository(target, kRepositoryText);
    fs::create_directories(AppFolder());
    fs::create_symlink(target, MainRepository());
    EXPECT_EQ(Get("Prefs.ini", "Window", "Width"), "<default>");
    ASSERT_TRUE(Set("Prefs.ini", "Window", "Width", "800"));
    EXPECT_TRUE(fs::is_symlink(MainRepository() + ".corrupt0"));
    EXPECT_FALSE(fs::is_symlink(MainRepository()));
    EXPECT_EQ(RepositoryText(target).find("800"), std::string::npos);
    EXPECT_EQ(Get("Prefs.ini", "Window", "Width"), "800");
    EXPECT_EQ(Get("Prefs.ini", "Window", "Height"), "<default>");
}

TEST_F(RepositoryTest, ReadsUseTheParsedDocumentUntilTheFileChanges) {
    WriteRepository(MainRepository(), kRepositoryText);
    EXPECT_EQ(Get("Prefs.ini", "Window", "Width"), "640");
    struct stat before {};
    ASSERT_EQ(::stat(MainRepository().c_str(), &before), 0);

    // Same size, same inode, same modification time: the file is not read again.
    std::string changed = kRepositoryText;
    // ">640<" and ">641<" are both 5 characters, so the rewritten file keeps its size.
    changed.replace(changed.find(">640<"), 5, ">641<");
    {
        const std::u16string wide = platform::Utf8ToUtf16(changed);
        std::string bytes = "\xFF\xFE";
        for (const char16_t ch : wide) {
            bytes.push_back(static_cast<char>(ch & 0xFF));
            bytes.push_back(static_cast<char>(ch >> 8));
        }
        // Opening with in|out does not truncate. The bytes are overwritten in place, which keeps
        // the inode, and utimensat then restores the original times.
        std::ofstream out(MainRepository(), std::ios::binary | std::ios::in | std::ios::out);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, MainRepository().c_str(), times, 0), 0);
    EXPECT_EQ(Get("Prefs.ini", "Window", "Width"), "640") << "the parsed document is used";

    // A new modification time: read again.
    const struct timespec later[2] = {before.st_atim,
                                      {before.st_mtim.tv_sec + 1, before.st_mtim.tv_nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, MainRepository().c_str(), later, 0), 0);
    EXPECT_EQ(Get("Prefs.ini", "Window", "Width"), "641");
}

// Every write leaves a file with a new inode. Afterwards only the repository and its .lock file
// remain in the folder.
TEST_F(RepositoryTest, WritesReplaceTheFileWholeAndLeaveNothingBehind) {
    ASSERT_TRUE(Set("Prefs.ini", "S", "k", "1"));
    struct stat first {};
    ASSERT_EQ(::stat(MainRepository().c_str(), &first), 0);
    ASSERT_TRUE(Set("Prefs.ini", "S", "k", "2"));
    struct stat second {};
    ASSERT_EQ(::stat(MainRepository().c_str(), &second), 0);
    EXPECT_NE(first.st_ino, second.st_ino) << "a new file replaced the old one";
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(AppFolder())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"MainRepository.xml", "MainRepository.xml.lock"}));
}

// Each round sets k and r<round> in three sections and deletes Window's r0. Gone is created and
// deleted again in the same round, so it never remains. After an unload, a write to a new file
// appends LAST.BID's IniFile. Everything before it must equal the previous text up to its closing
// tag.
TEST_F(RepositoryTest, TextKeptFromEarlierWritesMatchesAFreshWrite) {
    // Unchanged sections are copied from the previous write; a manager that reads the file
    // anew writes every section afresh, and the two must agree.
    WriteRepository(MainRepository(), kRepositoryText);
    for (int round = 0; round < 3; ++round) {
        for (const char* section : {"Window", "Recent", "Extra"}) {
            const std::string value = std::string(section) + std::to_string(round);
            ASSERT_TRUE(Set("Prefs.ini", section, "k", value.c_str()));
            ASSERT_TRUE(Set("Prefs.ini", section, ("r" + std::to_string(round)).c_str(), "x"));
        }
        ASSERT_TRUE(Set("Prefs.ini", "Window", "r0", nullptr));
        ASSERT_TRUE(Set("Prefs.ini", "Gone", "k", "v"));
        ASSERT_TRUE(Set("Prefs.ini", "Gone", nullptr, nullptr));
    }
    const std::string before = RepositoryText(MainRepository());
    UtilProfileUnload();
    ASSERT_TRUE(Set("Last.bid", "S", "k", "v"));
    const std::string after = RepositoryText(MainRepository());
    const auto added = after.find("  <IniFile name=\"LAST.BID\">");
    const auto end = before.find("</KeyValueRepository>");
    ASSERT_NE(added, std::string::npos) << after;
    ASSERT_NE(end, std::string::npos) << before;
    EXPECT_EQ(after.substr(0, added), before.substr(0, end));
    // Window2 comes from the last round, 2. r0 was added in round 0 and deleted in every round.
    EXPECT_EQ(Get("Prefs.ini", "Window", "k"), "Window2");
    EXPECT_EQ(Get("Prefs.ini", "Window", "r0"), "<default>");
    EXPECT_EQ(Get("Prefs.ini", "Extra", "r1"), "x");
}

// The table's keys are upper-cased file names, kind names match regardless of case, and spaces are
// trimmed. c.ini, with no repository, and d.ini, with an empty kind, are dropped, which leaves 2
// entries. A repository line with no file name falls back to the default name.
TEST(FileTableTest, KindsAndRepositoriesByName) {
    test::TempFolder tree;
    WriteFile(tree.Path("t.ini"),
              "[Files]\n"
              "a.ini = applicationcommondatadirectory, MAIN\n"
              "b.ini = PayrollSetupCommonDataDirectory , profile \n"
              "c.ini = ApplicationCommonDataDirectory\n"
              "d.ini = , main\n"
              "[Repositories]\n"
              "payroll = PayrollFormsCommonDataDirectory, P.xml\n"
              "profile = ApplicationCommonDataDirectory,\n");
    const Orvane::Utilities::FileTable table = Orvane::Utilities::ReadFileTable(tree.Path("t.ini"));
    ASSERT_EQ(table.files.size(), 2u);
    EXPECT_EQ(table.files.at("A.INI").fileName, "a.ini");
    EXPECT_EQ(table.files.at("A.INI").kind,
              Orvane::Utilities::DataDirectoryKind::kApplicationCommon);
    EXPECT_EQ(table.files.at("B.INI").repository, Orvane::Utilities::RepositoryChoice::kProfile);
    EXPECT_EQ(table.files.at("B.INI").kind,
              Orvane::Utilities::DataDirectoryKind::kPayrollSetupCommon);
    EXPECT_EQ(table.repositories[2].fileName, "P.xml");
    EXPECT_EQ(table.repositories[2].kind,
              Orvane::Utilities::DataDirectoryKind::kPayrollFormsCommon);
    EXPECT_EQ(table.repositories[1].fileName, "ProfileRepository.xml") << "no name: the default";
}

}  // namespace
}  // namespace nvse::testing
