/*
 * Tests the path helpers and private-file writers against real files in scratch folders. For
 * PrivateTempFolder, a fixture points TMPDIR at a fresh TempFolder and unsets XDG_RUNTIME_DIR.
 * Each test therefore starts from an empty base and can plant links, files or badly permitted
 * folders where the per-user folder is expected. The remaining tests cover the state folder taken
 * from the environment, the process paths, the small file helpers, WritePrivateFile and
 * AppendOnlyFile. Permission bits are read with lstat, so a planted link is examined itself and
 * never followed.
 */
#include "platform/files/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/files/private_file.h"
#include "platform/scratch_dir.h"

namespace nvse::platform {
namespace {

using test::ReadWholeFile;
using test::ScopedEnv;
using test::TempFolder;
using test::WriteWholeFile;

// Keeps only the permission bits, since 07777 masks away the file-type bits. lstat describes a
// symbolic link itself rather than its target. A failed lstat is recorded as a test failure, and
// the zeroed struct then yields mode 0.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Members are built in declaration order, so dir_ exists before temp_ reads its path. They are
// destroyed in reverse order: both variables are restored first, then the scratch folder is
// removed.
class PrivateTempFolderTest : public ::testing::Test {
  protected:
    // The per-user folder expected under TMPDIR, named with the effective user id. For example,
    // euid 1000 gives dir_/NVSendError20-1000. It has no trailing slash, so lstat and remove_all
    // receive the folder name itself.
    std::string Expected() const { return dir_ / ("NVSendError20-" + std::to_string(::geteuid())); }
    TempFolder dir_;
    ScopedEnv runtime_{"XDG_RUNTIME_DIR", nullptr};
    ScopedEnv temp_{"TMPDIR", dir_.Path().c_str()};
};

TEST_F(PrivateTempFolderTest, MadePrivateUnderTmpdir) {
    std::string why;
    // The returned path carries a trailing slash, and the new folder gets mode 0700.
    EXPECT_EQ(PrivateTempFolder(&why), Expected() + "/") << why;
    EXPECT_EQ(ModeOf(Expected()), 0700u);
    // A second call finds and accepts it.
    EXPECT_EQ(PrivateTempFolder(&why), Expected() + "/") << why;
}

TEST_F(PrivateTempFolderTest, RuntimeDirectoryComesFirst) {
    TempFolder runtime;
    ScopedEnv set("XDG_RUNTIME_DIR", (runtime.Path() + "/").c_str());
    // Under XDG_RUNTIME_DIR the folder name carries no user id. The variable's own trailing slash
    // does not produce a doubled slash in the result.
    EXPECT_EQ(PrivateTempFolder(), runtime / "NVSendError20/");
    EXPECT_EQ(ModeOf(runtime / "NVSendError20"), 0700u);
}

TEST_F(PrivateTempFolderTest, RelativeVariablesAreIgnored) {
    ScopedEnv relativeRuntime("XDG_RUNTIME_DIR", "relative/run");
    // A relative XDG_RUNTIME_DIR is skipped, and the folder falls back to TMPDIR.
    EXPECT_EQ(PrivateTempFolder(), Expected() + "/");
}

TEST_F(PrivateTempFolderTest, RefusesAnythingThatIsNotOursAlone) {
    // Each case plants something at the expected path. reason is a phrase that the explanation in
    // why must contain.
    struct Case {
        const char* name;
        void (*plant)(const std::string& path, const std::string& elsewhere);
        const char* reason;
    };
    const Case cases[] = {
        {"link to a private folder",
         [](const std::string& path, const std::string& elsewhere) {
             ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
             ASSERT_EQ(::symlink(elsewhere.c_str(), path.c_str()), 0);
         },
         "symbolic link"},
        {"dangling link",
         [](const std::string& path, const std::string& elsewhere) {
             ASSERT_EQ(::symlink(elsewhere.c_str(), path.c_str()), 0);
         },
         "symbolic link"},
        {"plain file",
         [](const std::string& path, const std::string&) { WriteWholeFile(path, "x"); },
         "not a directory"},
        {"readable by others",
         [](const std::string& path, const std::string&) {
             ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
             ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
         },
         "open to other users"},
        {"writable by the group",
         [](const std::string& path, const std::string&) {
             ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
             ASSERT_EQ(::chmod(path.c_str(), 0770), 0);
         },
         "open to other users"},
    };
    // Both paths are cleared before each case, so whatever the previous case planted cannot make
    // mkdir or symlink fail.
    for (const Case& c : cases) {
        std::filesystem::remove_all(Expected());
        std::filesystem::remove_all(dir_ / "elsewhere");
        // The link cases point at dir_/elsewhere. Only the first case creates it, so the second
        // link dangles.
        c.plant(Expected(), dir_ / "elsewhere");
        std::string why;
        EXPECT_EQ(PrivateTempFolder(&why), "") << c.name;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
        // Besides the reason, the explanation must name the refused path.
        EXPECT_NE(why.find(Expected()), std::string::npos) << c.name << ": " << why;
        // Nothing was changed on the refused path.
        EXPECT_TRUE(PathExists(Expected())) << c.name;
    }
    // The last case left mode 0770, and it is still 0770. This shows PrivateTempFolder did not
    // chmod a folder it refused.
    EXPECT_EQ(ModeOf(Expected()), 0770u);
}

TEST_F(PrivateTempFolderTest, RefusesAFolderOfAnotherUser) {
    ASSERT_EQ(::mkdir(Expected().c_str(), 0700), 0);
    // Giving the folder to a different user id only works with root rights; otherwise the test is
    // skipped. A gid of -1 leaves the group unchanged.
    if (::chown(Expected().c_str(), ::geteuid() + 4242, static_cast<gid_t>(-1)) != 0) {
        GTEST_SKIP() << "giving the folder to another user needs root";
    }
    std::string why;
    EXPECT_EQ(PrivateTempFolder(&why), "");
    EXPECT_NE(why.find("another user"), std::string::npos) << why;
}

TEST_F(PrivateTempFolderTest, ReportsAFolderThatCannotBeMade) {
    // TMPDIR names a folder whose parents do not exist, so the per-user folder cannot be created
    // under it.
    ScopedEnv missing("TMPDIR", (dir_ / "no/such/folder").c_str());
    std::string why;
    EXPECT_EQ(PrivateTempFolder(&why), "");
    EXPECT_NE(why.find("cannot create"), std::string::npos) << why;
    // A null pointer for the explanation is accepted, and the result is still empty.
    EXPECT_EQ(PrivateTempFolder(nullptr), "");
}

// An absolute XDG_STATE_HOME wins, with its trailing slash dropped. If it is unset or relative,
// the result is HOME/.local/state.
TEST(PathsTest, UserStateFolder) {
    {
        ScopedEnv state("XDG_STATE_HOME", "/state/home/");
        ScopedEnv home("HOME", "/home/someone");
        EXPECT_EQ(UserStateFolder(), "/state/home");
    }
    {
        ScopedEnv state("XDG_STATE_HOME", nullptr);
        ScopedEnv home("HOME", "/home/someone");
        EXPECT_EQ(UserStateFolder(), "/home/someone/.local/state");
    }
    {
        ScopedEnv state("XDG_STATE_HOME", "relative");
        ScopedEnv home("HOME", "/home/someone");
        EXPECT_EQ(UserStateFolder(), "/home/someone/.local/state");
    }
    {
        // Without HOME the password database names the home folder.
        ScopedEnv state("XDG_STATE_HOME", nullptr);
        ScopedEnv home("HOME", nullptr);
        // The result depends on the account running the test, so only its form is checked. An
        // empty result is allowed.
        const std::string folder = UserStateFolder();
        EXPECT_TRUE(folder.empty() || (folder[0] == '/' && folder.ends_with("/.local/state")))
            << folder;
    }
}

TEST(PathsTest, ProcessPaths) {
    const std::string exe = HostExecutablePath();
    // Passes only when the test binary is named nvse_platform_tests.
    EXPECT_TRUE(exe.ends_with("/nvse_platform_tests")) << exe;
    EXPECT_EQ(CurrentDirectory(), std::filesystem::current_path().string());
}

TEST(PathsTest, FileHelpers) {
    TempFolder dir;
    const std::string file = dir / "file";
    WriteWholeFile(file, "12345");
    EXPECT_TRUE(PathExists(file));
    EXPECT_FALSE(IsDirectory(file));
    // FileSize returns a value only for a file. A directory and a missing path both give nullopt.
    EXPECT_EQ(FileSize(file), std::optional<std::uint64_t>(5));
    EXPECT_EQ(FileSize(dir.Path()), std::nullopt);
    EXPECT_EQ(FileSize(dir / "missing"), std::nullopt);

    EXPECT_TRUE(MakeDirectory(dir / "sub", 0750));
    EXPECT_EQ(ModeOf(dir / "sub"), 0750u);
    // MakeDirectory reports success for an existing directory. It fails when a file holds the name
    // or when a parent is missing.
    EXPECT_TRUE(MakeDirectory(dir / "sub"));  // already there
    EXPECT_TRUE(IsDirectory(dir / "sub"));
    EXPECT_FALSE(MakeDirectory(file));         // a file is in the way
    EXPECT_FALSE(MakeDirectory(dir / "a/b"));  // one level only

    // Removing a link removes the link, never its target.
    const std::string link = dir / "link";
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    // RemoveFile unlinks the link, and the target keeps its content.
    EXPECT_TRUE(RemoveFile(link));
    EXPECT_FALSE(PathExists(link));
    EXPECT_EQ(ReadWholeFile(file), "12345");
    EXPECT_TRUE(RemoveFile(file));
    // Removing a file that is already gone counts as success, while a directory is refused.
    EXPECT_TRUE(RemoveFile(file));  // already gone
    EXPECT_FALSE(RemoveFile(dir / "sub"));
}

TEST(PrivateFileTest, WritesPrivatelyAndReplacesContent) {
    TempFolder dir;
    const std::string path = dir / "report.xml";
    std::string why;
    ASSERT_TRUE(WritePrivateFile(path, "first, longer content", &why)) << why;
    // The second content is shorter and holds a zero byte. The read-back shows that the old tail
    // was cut off and that the length, not the first zero, decides how much is written.
    ASSERT_TRUE(WritePrivateFile(path, std::string("se\0cond", 7), &why)) << why;
    EXPECT_EQ(ReadWholeFile(path), std::string("se\0cond", 7));
    EXPECT_EQ(ModeOf(path), 0600u);
}

TEST(PrivateFileTest, NeverWritesThroughALinkOrIntoAFifo) {
    TempFolder dir;
    const std::string target = dir / "target";
    WriteWholeFile(target, "untouched");
    const std::string link = dir / "link";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    std::string why;
    // Writing through a link is refused, and the explanation mentions the link.
    EXPECT_FALSE(WritePrivateFile(link, "evil", &why));
    EXPECT_NE(why.find("link"), std::string::npos) << why;
    EXPECT_EQ(ReadWholeFile(target), "untouched");

    AppendOnlyFile log;
    // Open also refuses the link. Append on a log that never opened returns false and writes
    // nothing.
    EXPECT_FALSE(log.Open(link));
    EXPECT_FALSE(log.Append("evil"));
    EXPECT_EQ(ReadWholeFile(target), "untouched");

    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO that has no reader for writing would normally block; here the call must fail
    // instead. A missing parent folder also fails.
    EXPECT_FALSE(WritePrivateFile(fifo, "x", &why));  // returns instead of blocking
    EXPECT_FALSE(WritePrivateFile(dir / "missing/file", "x", &why));
}

TEST(PrivateFileTest, AppendOnlyFileAppends) {
    TempFolder dir;
    const std::string path = dir / "SendError.log";
    {
        AppendOnlyFile log;
        // Reopening appends to the existing file rather than truncating it. After Close, IsOpen is
        // false and Append fails, so "three" never reaches the file.
        ASSERT_TRUE(log.Open(path));
        EXPECT_TRUE(log.Append("one\n"));
    }
    AppendOnlyFile log;
    ASSERT_TRUE(log.Open(path));
    EXPECT_TRUE(log.Append("two\n"));
    log.Close();
    EXPECT_FALSE(log.IsOpen());
    EXPECT_FALSE(log.Append("three\n"));
    EXPECT_EQ(ReadWholeFile(path), "one\ntwo\n");
    EXPECT_EQ(ModeOf(path), 0600u);
}

}  // namespace
}  // namespace nvse::platform
