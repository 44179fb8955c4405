// An isolated world for one send: private folders, a settings file beside a stand-in host
// executable, and a notifier that records what the user would have been told.
#ifndef NVSE_TESTS_FLOW_FLOW_ENVIRONMENT_H_
#define NVSE_TESTS_FLOW_FLOW_ENVIRONMENT_H_

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/host_executable_override.h"
#include "ui/notifier.h"

namespace nvse::test {

// Notifier that shows nothing: it keeps every message and question in call order and also passes
// the text to the current message log sink when one is set, so tests can check both the notifier
// and the log.
class RecordingNotifier final : public Notifier {
  public:
    void ShowMessage(const std::string& text, MessageIcon /*icon*/) override {
        messages.push_back(text);
        if (MessageLogSink* sink = CurrentMessageLogSink()) {
            sink->LogMessage(text);
        }
    }
    bool AskYesNo(const std::string& question, bool nonInteractiveAnswer) override {
        questions.push_back(question);
        if (MessageLogSink* sink = CurrentMessageLogSink()) {
            sink->LogMessage(question);
        }
        // Answers as a non-interactive run would, so no test waits on a user.
        return nonInteractiveAnswer;
    }
    std::vector<std::string> messages;
    std::vector<std::string> questions;
};

class FlowEnvironment : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "nvse-flow-XXXXXX").string();
        // mkdtemp fills in the XXXXXX of pattern in place, so once it succeeds pattern names the
        // new folder.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        for (const char* folder : {"runtime", "state", "host", "home"}) {
            std::filesystem::create_directory(root_ / folder);
        }
        ::chmod((root_ / "runtime").c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", (root_ / "runtime").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
        ::setenv("HOME", (root_ / "home").c_str(), 1);
        // The host executable path points into root_/host, the folder where WriteSettings puts
        // SendError.ini.
        platform::SetHostExecutablePathForTesting((root_ / "host" / "nvhost").string());
        // Each test starts with only the two fixed [CONFIG] keys; tests that need more call
        // WriteSettings again.
        WriteSettings("");
        // The previous notifier is kept so TearDown can restore it before the temporary folder is
        // removed.
        previousNotifier_ = SetNotifier(&notifier_);
    }

    void TearDown() override {
        SetNotifier(previousNotifier_);
        platform::SetHostExecutablePathForTesting("");
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    // Replaces SendError.ini beside the host with [CONFIG] and the given lines.
    void WriteSettings(const std::string& lines) {
        // Truncating means each call replaces the whole file rather than adding to lines written
        // earlier.
        std::ofstream(root_ / "host" / "SendError.ini", std::ios::trunc)
            << "[CONFIG]\nSend2Url=http://127.0.0.1:9/j/crashbin\nDtdUrl=x\n"
            << lines;
    }

    std::filesystem::path TempFolder() const { return root_ / "runtime" / "NVSendError20"; }

    // Every exchange log written under the state folder, concatenated.
    std::string ExchangeLog() const {
        std::string text;
        if (!std::filesystem::exists(root_ / "state")) {
            return text;
        }
        // Walks every subfolder; matching logs are appended in the iterator's order, which the
        // filesystem decides.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root_ / "state")) {
            if (entry.path().filename() == "SendError.log") {
                std::ifstream in(entry.path(), std::ios::binary);
                text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
        }
        return text;
    }

    std::filesystem::path root_;
    RecordingNotifier notifier_;

  private:
    Notifier* previousNotifier_ = nullptr;
};

}  // namespace nvse::test

#endif  // NVSE_TESTS_FLOW_FLOW_ENVIRONMENT_H_
