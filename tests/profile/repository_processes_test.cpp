// The shipped settings library in whole processes: a host program (copied into the temporary
// tree, with its file table beside it) run as separate processes on one repository.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "profile/repository_fixture.h"

// posix_spawn passes this environment on, so the children see the variables that ScopedEnv sets in
// the test process.
extern char** environ;

namespace nvse::testing {
namespace {

namespace fs = std::filesystem;

class RepositoryProcessesTest : public RepositoryFixture {
  protected:
    void SetUp() override {
        RepositoryFixture::SetUp();
        // The driver is copied to App/host, the path the fixture names as the host executable, so
        // the file table the fixture wrote at App/SettingsFileTable.ini lies beside it.
        fs::copy_file(ORVANE_SETTINGS_DRIVER, Driver());
    }
    std::string Driver() const { return tree_.Path("App/host"); }

    // Returns the child's pid, or -1 when posix_spawn fails. argv[0] is the driver's path, and the
    // copies give posix_spawn mutable strings that live until it returns. With an output of -1 the
    // child keeps this process's stdout.
    pid_t Start(const std::vector<std::string>& arguments, int output = -1) {
        std::vector<char*> argv;
        std::string program = Driver();
        argv.push_back(program.data());
        std::vector<std::string> copies = arguments;
        for (std::string& argument : copies) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (output >= 0) {
            posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
        }
        pid_t pid = -1;
        const int result =
            posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        return result == 0 ? pid : -1;
    }
    static int Wait(pid_t pid) {
        int status = 0;
        // A failed spawn, a failed waitpid or a child ended by a signal all give -1, so a crash
        // never passes as exit code 0.
        if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
            return -1;
        }
        return WEXITSTATUS(status);
    }
    // Runs the driver and returns what it printed.
    std::string Run(const std::vector<std::string>& arguments) {
        const std::string outputPath = tree_.Path("output.txt");
        // O_TRUNC leaves only this run's output in the file. O_CLOEXEC keeps this descriptor out
        // of the child, while the copy that dup2 makes on the child's stdout stays open.
        const int fd = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int status = Wait(Start(arguments, fd));
        ::close(fd);
        // EXPECT rather than ASSERT, so the output still comes back for the caller's own check.
        EXPECT_EQ(status, 0);
        return ReadFile(outputPath);
    }
};

TEST_F(RepositoryProcessesTest, TwoProcessesSettingKeysOfOneRepositoryLoseNothing) {
    constexpr int kCount = 1000;
    const pid_t first = Start({"set", "Prefs.ini", "Shared", "first-", std::to_string(kCount)});
    // The second process names the file in lower case and must still reach the same repository.
    // Both processes run at once, each writing kCount keys under its own prefix.
    const pid_t second = Start({"set", "prefs.ini", "Shared", "second-", std::to_string(kCount)});
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_EQ(Wait(first), 0);
    EXPECT_EQ(Wait(second), 0);

    int missing = 0;
    for (const char* prefix : {"first-", "second-"}) {
        for (int i = 0; i < kCount; ++i) {
            const std::string key = prefix + std::to_string(i);
            // A lost key reads back as "<default>", which never equals value-i.
            if (Get("Prefs.ini", "Shared", key.c_str()) != "value-" + std::to_string(i)) {
                ++missing;
            }
        }
    }
    EXPECT_EQ(missing, 0) << "every value of both processes is in the repository";
    std::vector<std::string> leftOver;
    for (const auto& entry : fs::directory_iterator(AppFolder())) {
        const std::string name = entry.path().filename().string();
        // Only the repository and its lock file may remain in the product folder after both
        // processes end.
        if (name != "MainRepository.xml" && name != "MainRepository.xml.lock") {
            leftOver.push_back(name);
        }
    }
    // gtest streams the message only when the check fails, so front() is read only when leftOver
    // has an entry.
    EXPECT_TRUE(leftOver.empty()) << leftOver.front();
}

TEST_F(RepositoryProcessesTest, HostNamesItsEditionAndVersion) {
    ScopedEnv edition("ORVANE_DRIVER_EDITION", "1");
    ScopedEnv major("ORVANE_DRIVER_MAJOR", "21");
    Run({"set", "Prefs.ini", "S", "k", "1"});
    // With both variables set the product folder becomes Norvik Pro 21.0, and set with prefix k
    // and count 1 writes the key k0.
    EXPECT_TRUE(fs::exists(tree_.Path("state/Orvane/Norvik Pro 21.0/MainRepository.xml")));
    EXPECT_EQ(Run({"get", "Prefs.ini", "S", "k0"}), "value-0\n");

    // From here the edition variable is unset, and the earlier value-0 lies only in the edition's
    // folder.
    ScopedEnv noEdition("ORVANE_DRIVER_EDITION", std::nullopt);
    EXPECT_EQ(Run({"get", "Prefs.ini", "S", "k0"}), "<default>\n")
        << "without the host's answer the product folder is state/Orvane/";
}

}  // namespace
}  // namespace nvse::testing
