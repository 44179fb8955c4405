// What the payload tests share: the report test world (private folders, a host executable
// beside its settings, UTC as local time), the command-line tools that judge the files, and
// small file helpers.
#ifndef NVSE_TESTS_PAYLOAD_PAYLOAD_TEST_SUPPORT_H_
#define NVSE_TESTS_PAYLOAD_PAYLOAD_TEST_SUPPORT_H_

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "NVSendError20/NVSendError20.h"
#include "report/report_test_support.h"

namespace nvse::testing {

// Quotes a path for the shell (the tests make every path themselves).
inline std::string Quoted(const std::string& path) {
    std::string quoted = "'";
    for (const char c : path) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

class PayloadTest : public ReportTest {
  protected:
    // Runs a command with its output in a file; the exit status, output in *output.
    int Run(const std::string& command, std::string* output = nullptr) {
        const std::string log = tree_.Path("tool-output.txt");
        const int status = std::system((command + " > " + Quoted(log) + " 2>&1").c_str());
        if (output != nullptr) {
            *output = ReadWholeFile(log);
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void ExpectWellFormedXml(const std::string& path) {
        std::string output;
        EXPECT_EQ(Run("xmllint --noout " + Quoted(path), &output), 0) << output;
    }
    void ExpectArchiveTestsClean(const std::string& path) {
        std::string output;
        EXPECT_EQ(Run("unzip -t " + Quoted(path), &output), 0) << output;
    }
    std::string Extract(const std::string& archive) {
        const std::string folder = tree_.Folder("extracted-" + std::to_string(++extractions_));
        std::string output;
        EXPECT_EQ(Run("unzip -qo " + Quoted(archive) + " -d " + Quoted(folder), &output), 0)
            << output;
        return folder;
    }
    static unsigned Mode(const std::string& path) {
        struct stat status {};
        return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
    }
    std::string HostPath() const { return tree_.Path("App/nvhost"); }

  private:
    int extractions_ = 0;
};

}  // namespace nvse::testing

#endif  // NVSE_TESTS_PAYLOAD_PAYLOAD_TEST_SUPPORT_H_
