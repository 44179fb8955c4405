/*
 * Tests WorkFolder, the private subfolder made for each send, and the removal of subfolders that
 * senders left behind. The fixture works as in the paths tests, so the shared folder is
 * dir_/NVSendError20-<euid>/. While a WorkFolder lives, PrivateTempFolder returns its path and
 * SharedPrivateTempFolder returns the shared folder. Destroying the WorkFolder removes the
 * subfolder and its files, and PrivateTempFolder then returns the shared folder again.
 * RemoveAbandonedWorkFolders decides from the process id and start time written in each folder
 * name.
 */
#include "platform/files/work_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/files/paths.h"
#include "platform/scratch_dir.h"

namespace nvse::platform {
namespace {

using test::ScopedEnv;
using test::TempFolder;

// Field 22 of /proc/self/stat: when this process started.
std::string OwnStartTicks() {
    // Splits after the last ')' because the command name in field 2 can hold spaces or
    // parentheses. Field 3 is the first word read, so the loop stops on field 22, the start time
    // in clock ticks.
    std::ifstream in("/proc/self/stat");
    std::string line;
    std::getline(in, line);
    std::istringstream fields(line.substr(line.rfind(')') + 1));
    std::string field;
    for (int index = 3; index <= 22; ++index) {
        fields >> field;
    }
    return field;
}

class WorkFolderTest : public ::testing::Test {
  protected:
    std::string Shared() const {
        // The shared folder with a trailing slash, matching what the functions under test return.
        return dir_ / ("NVSendError20-" + std::to_string(::geteuid()) + "/");
    }
    TempFolder dir_;
    ScopedEnv runtime_{"XDG_RUNTIME_DIR", nullptr};
    ScopedEnv temp_{"TMPDIR", dir_.Path().c_str()};
};

TEST_F(WorkFolderTest, EachSendGetsAFreshPrivateFolderThatIsRemovedWithItsFiles) {
    std::string first;
    {
        const WorkFolder work;
        first = work.path();
        ASSERT_FALSE(first.empty());
        // rfind with position 0 tests for a prefix. The folder name must start with send-<pid>-.
        EXPECT_EQ(first.rfind(Shared() + "send-" + std::to_string(::getpid()) + "-", 0), 0u)
            << first;
        EXPECT_EQ(PrivateTempFolder(), first);
        EXPECT_EQ(SharedPrivateTempFolder(), Shared());
        struct stat info {};
        ASSERT_EQ(::lstat(first.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0700u);
        // A file is left inside to show that removal also takes the folder's contents.
        std::ofstream(first + "Report.xml") << "<UploadData/>";
    }
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_EQ(PrivateTempFolder(), Shared());
    const WorkFolder second;
    EXPECT_NE(second.path(), first) << "a folder is never reused";
}

TEST_F(WorkFolderTest, NoFolderWhenThePerUserFolderIsRefused) {
    const std::string elsewhere = dir_.Folder("elsewhere");
    // substr drops the trailing slash, so the link itself is created at the shared folder's name.
    std::filesystem::create_directory_symlink(elsewhere, Shared().substr(0, Shared().size() - 1));
    const WorkFolder work;
    EXPECT_EQ(work.path(), "");
    std::string why;
    EXPECT_EQ(PrivateTempFolder(&why), "");
    EXPECT_NE(why.find("symbolic link"), std::string::npos) << why;
    // Nothing was created through the link.
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

TEST_F(WorkFolderTest, TellsTheFilesOfWorkingFoldersApart) {
    ASSERT_FALSE(SharedPrivateTempFolder().empty());
    // Only a file directly inside a send- folder counts, and that folder must sit directly in the
    // shared folder. A crash folder, a deeper file, a send folder elsewhere, a bare name and an
    // empty path all count as outside.
    const struct {
        std::string path;
        bool inAWorkFolder;
    } cases[] = {
        {Shared() + "send-12-345-abcdef/Report.xml", true},
        {Shared() + "Report.xml", false},
        {Shared() + "crash-12/Report.xml", false},
        {Shared() + "send-12-345-abcdef/deeper/Report.xml", false},
        {dir_.Path("elsewhere/send-12-345-abcdef/Report.xml"), false},
        {"Report.xml", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsInAWorkFolder(c.path), c.inAWorkFolder) << c.path;
    }
}

// The crash reporter works in a folder of its own already, which the crashed process removes.
TEST_F(WorkFolderTest, AProcessWithAFolderOfItsOwnMakesNoOther) {
    // With a subfolder set, WorkFolder makes no folder and its path is empty. The subfolder
    // survives the WorkFolder's destruction. The setting is reset with an empty name before the
    // test ends.
    UsePrivateTempSubfolder("crash-42");
    {
        const WorkFolder work;
        EXPECT_EQ(work.path(), "");
        EXPECT_EQ(PrivateTempFolder(), Shared() + "crash-42/");
    }
    EXPECT_TRUE(std::filesystem::is_directory(Shared() + "crash-42"));
    UsePrivateTempSubfolder("");
}

TEST_F(WorkFolderTest, FoldersOfEndedSendsAreRemovedOthersStay) {
    const std::string self = std::to_string(::getpid());
    struct Case {
        std::string name;
        bool directory;
        int ageHours;
        bool removed;
    };
    // Names are send-<pid>-<start ticks>-<suffix>. A folder is removed when its process is gone or
    // started at a different time, which means the id was reused. Start 0 means unknown, and the
    // folder is kept while the id lives. A name without a numeric owner is kept while young and
    // removed at 48 hours. Files and other prefixes stay whatever their age.
    const Case cases[] = {
        {"send-" + self + "-" + OwnStartTicks() + "-live01", true, 0, false},
        {"send-" + self + "-" + OwnStartTicks() + "-oldliv", true, 48, false},
        {"send-" + self + "-1-reused", true, 0, true},   // the number belongs to a later process
        {"send-999999999-5-gone01", true, 0, true},      // no such process
        {"send-" + self + "-0-nostrt", true, 0, false},  // start unknown: the number lives
        {"send-999999999-0-nostrt", true, 0, true},
        {"send-unnamed-new", true, 0, false},  // no owner: kept for a day
        {"send-unnamed-old", true, 48, true},
        {"send-999999999-5-file", false, 0, false},  // not a folder of ours
        {"crash-999999999", true, 48, false},
        {"SendError.log", false, 48, false},
    };
    ASSERT_FALSE(SharedPrivateTempFolder().empty());
    for (const Case& c : cases) {
        const std::string path = Shared() + c.name;
        if (c.directory) {
            std::filesystem::create_directory(path);
            // Each folder gets a file inside, so removal must handle folders that are not empty.
            std::ofstream(path + "/MemDump.dmp") << "dump";
        } else {
            std::ofstream(path) << "file";
        }
        // Access and modification times are both set ageHours back. For example, 48 hours is
        // 172800 s.
        const timeval then[2] = {{::time(nullptr) - c.ageHours * 3600, 0},
                                 {::time(nullptr) - c.ageHours * 3600, 0}};
        ASSERT_EQ(::utimes(path.c_str(), then), 0);
    }
    RemoveAbandonedWorkFolders(Shared());
    for (const Case& c : cases) {
        EXPECT_EQ(!std::filesystem::exists(Shared() + c.name), c.removed) << c.name;
    }
}

}  // namespace
}  // namespace nvse::platform
