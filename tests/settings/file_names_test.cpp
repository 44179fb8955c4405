/*
 * Checks how file names are made for each single-bit kind. Executable parts come from the host
 * executable path. The settings file sits beside the executable. Payload files go in the private
 * temporary folder. The log lives in a per-product folder under the common state folder, with the
 * temporary folder as the fallback. When no name can be made, MakeFileName returns false and
 * clears the name. The file also checks the folder helpers: levels are made with owner-only access
 * and a path's last part is made only when it ends in "/". It ends with a check of the local ISO
 * time format.
 */
#include "settings/file_names.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "settings/settings_fixture.h"

namespace nvse::testing {
namespace {

namespace fs = std::filesystem;

class FileNamesTest : public SettingsFixture {};

struct KindCase {
    std::uint32_t kind;
    std::string expected;
};

TEST_F(FileNamesTest, EveryKindNamesItsFile) {
    // Each FNK_ kind is one bit; zero, 3, combined bits and unknown bits all give no name, and the
    // drive kind gives an empty name here as well.
    const std::vector<KindCase> cases = {
        {FNK_LOG_FILE, ProductLogPath()},
        {FNK_SETTINGS_INI, AppFolder() + "SendError.ini"},
        {FNK_EXE_DRIVE, ""},
        {FNK_EXE_DIR, AppFolder()},
        {FNK_EXE_NAME, "nvhost"},
        {FNK_EXE_EXT, ".exe"},
        {FNK_PAYLOAD_XML, TempFolder() + "Report.xml"},
        {FNK_MEMORY_DUMP, TempFolder() + "MemDump.dmp"},
        {FNK_PAYLOAD_ZIP, TempFolder() + "nvhost.zip"},
        {FNK_REPORT_XML, TempFolder() + "ReportHeader.xml"},
        {0, ""},
        {3, ""},
        {FNK_LOG_FILE | FNK_SETTINGS_INI | FNK_PAYLOAD_XML, ""},
        {1024, ""},
        {0xFFFFFFFFu, ""},
    };
    for (const KindCase& c : cases) {
        // The starting text shows that a failed call clears the output rather than leaving it
        // unchanged.
        std::string name = "left over";
        const bool made = MakeFileName(name, c.kind);
        EXPECT_EQ(name, c.expected) << "kind " << c.kind;
        EXPECT_EQ(made, !c.expected.empty()) << "kind " << c.kind;
    }
}

TEST_F(FileNamesTest, ExecutableWithoutExtension) {
    platform::SetHostExecutablePathForTesting(tree_.Path("App/nvhost"));
    std::string name;
    EXPECT_FALSE(MakeFileName(name, FNK_EXE_EXT));
    EXPECT_EQ(name, "");
    EXPECT_TRUE(MakeFileName(name, FNK_EXE_NAME));
    EXPECT_EQ(name, "nvhost");
    EXPECT_TRUE(MakeFileName(name, FNK_PAYLOAD_ZIP));
    // The zip name uses only the executable's base name, so it is the same with or without an
    // extension.
    EXPECT_EQ(name, TempFolder() + "nvhost.zip");
}

TEST_F(FileNamesTest, HiddenExecutableNameKeepsItsDot) {
    platform::SetHostExecutablePathForTesting(tree_.Path("App/.nvhost"));
    std::string name;
    EXPECT_TRUE(MakeFileName(name, FNK_EXE_NAME));
    EXPECT_EQ(name, ".nvhost");
    // A leading dot belongs to the name, so a hidden executable has no extension.
    EXPECT_FALSE(MakeFileName(name, FNK_EXE_EXT));
}

TEST_F(FileNamesTest, ExecutablePathWithoutFolderGivesNoNames) {
    platform::SetHostExecutablePathForTesting("nvhost.exe");
    // Doubling from 1 up to FNK_REPORT_XML visits every single-bit kind.
    for (std::uint32_t kind = 1; kind <= FNK_REPORT_XML; kind <<= 1) {
        std::string name;
        EXPECT_FALSE(MakeFileName(name, kind)) << "kind " << kind;
        EXPECT_EQ(name, "");
    }
}

TEST_F(FileNamesTest, RefusedTempFolderGivesNoTempNames) {
    // A temporary folder open to others is refused; the names that live in it are not made,
    // while the settings file and the log (in the state folder) still are.
    const std::string run = tree_.Path("run");
    fs::create_directories(run + "/NVSendError20");
    // perms::all is 0777, which opens the temporary folder to others.
    fs::permissions(run + "/NVSendError20", fs::perms::all);
    std::string name;
    for (std::uint32_t kind : {FNK_PAYLOAD_XML, FNK_MEMORY_DUMP, FNK_PAYLOAD_ZIP, FNK_REPORT_XML}) {
        EXPECT_FALSE(MakeFileName(name, kind)) << "kind " << kind;
        EXPECT_EQ(name, "");
    }
    EXPECT_TRUE(MakeFileName(name, FNK_SETTINGS_INI));
    EXPECT_TRUE(MakeFileName(name, FNK_LOG_FILE));
    EXPECT_EQ(name, ProductLogPath());
}

struct LogFolderCase {
    const char* productName;
    const char* expectedBelowCommon;  // null: the log goes to the temporary folder
};

TEST_F(FileNamesTest, ProductNameIsOneFolderLevel) {
    // A '/' becomes '_', so a product name can never add or climb folder levels; "." and ".." fall
    // back to the temporary folder, and an empty name puts the log directly in the common folder.
    const std::vector<LogFolderCase> cases = {
        {"Norvik Pro", "Norvik Pro/SendError.log"},
        {"Norvik/Pro", "Norvik_Pro/SendError.log"},
        {"../../escape", ".._.._escape/SendError.log"},
        {"/", "_/SendError.log"},
        {"...", ".../SendError.log"},
        {"", "SendError.log"},
        {".", nullptr},
        {"..", nullptr},
    };
    for (const LogFolderCase& c : cases) {
        UploadData::m_ProdInfo.SetProdName(c.productName);
        std::string name;
        EXPECT_TRUE(MakeFileName(name, FNK_LOG_FILE)) << c.productName;
        const std::string expected = c.expectedBelowCommon != nullptr
                                         ? CommonLogFolder() + c.expectedBelowCommon
                                         : TempFolder() + "SendError.log";
        EXPECT_EQ(name, expected) << c.productName;
        // Making the name also creates the log's folder.
        EXPECT_TRUE(fs::is_directory(fs::path(name).parent_path())) << c.productName;
    }
    // Nothing was made outside the log folders.
    EXPECT_FALSE(fs::exists(tree_.Path("escape")));
    EXPECT_FALSE(fs::exists(tree_.Path("state/escape")));
}

TEST_F(FileNamesTest, LogFolderLevelsAreMadePrivate) {
    std::string name;
    ASSERT_TRUE(MakeFileName(name, FNK_LOG_FILE));
    for (const char* level :
         {"state", "state/Orvane", "state/Orvane/SendError", "state/Orvane/SendError/Norvik Pro"}) {
        // Every level must be mode 0700, including "state", which the fixture only names and never
        // creates.
        struct stat info {};
        ASSERT_EQ(stat(tree_.Path(level).c_str(), &info), 0) << level;
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << level;
        EXPECT_EQ(info.st_mode & 0777, 0700u) << level;
    }
    EXPECT_FALSE(fs::exists(name)) << "making the name does not make the file";
}

TEST_F(FileNamesTest, LogFallsBackToTempFolderWhenProductFolderCannotBeMade) {
    // A file where the product folder should be.
    WriteFile(CommonLogFolder() + "Norvik Pro", "not a folder");
    std::string name;
    EXPECT_TRUE(MakeFileName(name, FNK_LOG_FILE));
    EXPECT_EQ(name, TempFolder() + "SendError.log");
}

TEST_F(FileNamesTest, LogFallsBackToTempFolderWhenStateFolderIsUnusable) {
    WriteFile(tree_.Path("state"), "a file, not a folder");
    std::string folder;
    // A file where the state folder should be makes the common log folder unusable.
    EXPECT_FALSE(GetCommonLogFolder(folder));
    std::string name;
    EXPECT_TRUE(MakeFileName(name, FNK_LOG_FILE));
    EXPECT_EQ(name, TempFolder() + "SendError.log");
}

TEST_F(FileNamesTest, NoLogNameWhenNeitherFolderCanBeUsed) {
    WriteFile(tree_.Path("state"), "a file, not a folder");
    fs::create_directories(tree_.Path("run/NVSendError20"));
    fs::permissions(tree_.Path("run/NVSendError20"), fs::perms::all);
    std::string name = "left over";
    // When both folders fail, false is returned and the name is cleared.
    EXPECT_FALSE(MakeFileName(name, FNK_LOG_FILE));
    EXPECT_EQ(name, "");
}

TEST_F(FileNamesTest, GetLogFileNameUsesTheGivenTempFolderAsFallback) {
    WriteFile(tree_.Path("state"), "a file, not a folder");
    const std::string fallback = tree_.Folder("elsewhere") + "/";
    std::string name;
    EXPECT_TRUE(GetLogFileName(name, fallback));
    EXPECT_EQ(name, fallback + "SendError.log");
    // An empty fallback with an unusable state folder leaves no place for the log.
    EXPECT_FALSE(GetLogFileName(name, ""));
    EXPECT_EQ(name, "");
}

TEST_F(FileNamesTest, CommonLogFolderWithoutStateVariableUsesHome) {
    // Passing nullopt removes the variable for this scope.
    ScopedEnv noState("XDG_STATE_HOME", std::nullopt);
    std::string folder;
    EXPECT_TRUE(GetCommonLogFolder(folder));
    EXPECT_EQ(folder, tree_.Path("home/.local/state/Orvane/SendError/"));
    EXPECT_TRUE(fs::is_directory(folder));
}

struct FolderCase {
    const char* relative;  // below the tree
    bool expected;
    const char* mustExist;     // a level that exists afterwards, or null
    const char* mustNotExist;  // a level that does not exist afterwards, or null
};

TEST_F(FileNamesTest, EnsureFolderExistsMakesMissingLevels) {
    WriteFile(tree_.Path("plain-file"), "x");
    tree_.Folder("existing/inner");
    const std::vector<FolderCase> cases = {
        {"existing", true, "existing", nullptr},
        {"existing/inner/", true, "existing/inner", nullptr},
        {"a/b/c/", true, "a/b/c", nullptr},
        {"a/b/c/d/", true, "a/b/c/d", nullptr},
        {"x//y/", true, "x/y", nullptr},
        // Without a trailing "/" the last level is a name, not a level to make.
        {"m/n/o", false, "m/n", "m/n/o"},
        {"plain-file/below/", false, nullptr, "plain-file/below"},
        {"plain-file", false, nullptr, nullptr},
    };
    for (const FolderCase& c : cases) {
        const std::string path = tree_.Path(c.relative);
        // The trailing "/" decides whether the last part is a folder to make; "x//y/" shows that
        // an empty level between slashes is skipped.
        EXPECT_EQ(EnsureFolderExists(path), c.expected) << c.relative;
        if (c.mustExist != nullptr) {
            EXPECT_TRUE(fs::is_directory(tree_.Path(c.mustExist))) << c.relative;
        }
        if (c.mustNotExist != nullptr) {
            EXPECT_FALSE(fs::exists(tree_.Path(c.mustNotExist))) << c.relative;
        }
    }
    // An empty path is refused.
    EXPECT_FALSE(EnsureFolderExists(""));
}

TEST_F(FileNamesTest, EnsureFolderExistsStopsAtTheFirstLevelItCannotMake) {
    const std::string locked = tree_.Folder("locked");
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    // A user that may write to the folder despite its mode, such as root, would make this check
    // meaningless.
    if (access(locked.c_str(), W_OK) == 0) {
        GTEST_SKIP() << "running with a user that may write anywhere";
    }
    EXPECT_FALSE(EnsureFolderExists(locked + "/p/q/"));
    EXPECT_FALSE(fs::exists(locked + "/p"));
}

TEST(FormatIsoLocalTimeTest, WritesLocalTimeWithoutZone) {
    ScopedEnv tz("TZ", "UTC");
    tzset();
    // Under UTC, time 0 is the epoch itself, and 1700000000 seconds is 19675 days plus 80000
    // seconds, which is 22:13:20 on 2023-11-14.
    EXPECT_EQ(FormatIsoLocalTime(0), "1970-01-01T00:00:00");
    EXPECT_EQ(FormatIsoLocalTime(1700000000), "2023-11-14T22:13:20");
    EXPECT_EQ(FormatIsoLocalTime(951825600), "2000-02-29T12:00:00");
    {
        // In POSIX TZ syntax the sign is inverted, so "UTC-2" is two hours ahead of UTC, which
        // turns time 0 into 02:00.
        ScopedEnv east("TZ", "UTC-2");
        tzset();
        EXPECT_EQ(FormatIsoLocalTime(0), "1970-01-01T02:00:00");
    }
    // The inner scope has put TZ back to "UTC", and tzset makes the C library read it again.
    tzset();
}

}  // namespace
}  // namespace nvse::testing
