// Small helpers for the dialog tests: temporary folders, files, fake desktop programs and the
// autopilot's dumps.
#ifndef NVSE_TESTS_DIALOGS_DIALOG_TEST_SUPPORT_H_
#define NVSE_TESTS_DIALOGS_DIALOG_TEST_SUPPORT_H_

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/dialog_protocol.h"
#include "support/temp_folder.h"

namespace nvse::test {

inline void WriteFile(const std::string& path, const std::string& bytes, unsigned mode = 0644) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    ::chmod(path.c_str(), mode);
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

inline std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Waits until path exists; the cap only keeps a broken test from hanging.
inline bool WaitForFile(const std::string& path, int capMs = 60000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(capMs);
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// An executable script that writes its arguments, one per line, to record (whole, at once)
// and exits with exitCode.
inline void WriteRecorder(const std::string& path, const std::string& record, int exitCode) {
    WriteFile(path,
              "#!/bin/sh\n"
              "printf '%s\\n' \"$@\" > '" +
                  record +
                  ".part'\n"
                  "mv '" +
                  record + ".part' '" + record +
                  "'\n"
                  "exit " +
                  std::to_string(exitCode) + "\n",
              0755);
}

// An executable script that only exits with exitCode.
inline void WriteFailingProgram(const std::string& path, int exitCode) {
    WriteFile(path, "#!/bin/sh\nexit " + std::to_string(exitCode) + "\n", 0755);
}

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// One line of an autopilot dump.
struct DumpEntry {
    std::string name;
    std::string className;
    bool visible = false;
    std::string text;
    std::string format;
};

inline std::vector<DumpEntry> ReadDump(const std::string& path) {
    std::vector<DumpEntry> entries;
    for (const auto& line : ReadLines(path)) {
        const auto fields = common::dialog_protocol::DecodeLine(line);
        if (fields && fields->size() >= 5) {
            entries.push_back(
                {(*fields)[0], (*fields)[1], (*fields)[2] == "1", (*fields)[3], (*fields)[4]});
        }
    }
    return entries;
}

// The first entry of that name; an empty one (and a test failure) when there is none.
inline DumpEntry FindEntry(const std::vector<DumpEntry>& entries, const std::string& name) {
    for (const auto& entry : entries) {
        if (entry.name == name) {
            return entry;
        }
    }
    ADD_FAILURE() << "nothing named " << name << " in the dump";
    return {};
}

}  // namespace nvse::test

#endif  // NVSE_TESTS_DIALOGS_DIALOG_TEST_SUPPORT_H_
