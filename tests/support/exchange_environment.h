// An isolated world for exchanges with a collection server: private folders (XDG_RUNTIME_DIR,
// XDG_STATE_HOME, HOME, TMPDIR), a settings file beside a stand-in host executable, a notifier
// that records what the user would have been told and answers the proxy's question, and the
// exchange log read back record by record.
#ifndef NVSE_TESTS_SUPPORT_EXCHANGE_ENVIRONMENT_H_
#define NVSE_TESTS_SUPPORT_EXCHANGE_ENVIRONMENT_H_

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "notice/notifier.h"
#include "platform/files/host_executable_override.h"
#include "support/temp_folder.h"

namespace nvse::test {

class ExchangeNotifier final : public Notifier {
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
        if (onQuestion) {
            onQuestion(question);
        }
        return nonInteractiveAnswer;
    }
    // Answers with the settings' credentials (the console's way) unless the test gives its own.
    bool AskProxyCredentials(const std::string& proxy, std::string* user,
                             std::string* password) override {
        proxiesAsked.push_back(proxy);
        if (!proxyAnswer) {
            return Notifier::AskProxyCredentials(proxy, user, password);
        }
        *user = proxyAnswer->first;
        *password = proxyAnswer->second;
        return true;
    }

    std::vector<std::string> messages;
    std::vector<std::string> questions;
    std::vector<std::string> proxiesAsked;
    std::optional<std::pair<std::string, std::string>> proxyAnswer;
    // Runs while a question is open (what changes while the user thinks about it).
    std::function<void(const std::string&)> onQuestion;
};

class ExchangeEnvironment : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = std::make_unique<test::TempFolder>();
        root_ = folder_->Path();
        for (const char* folder : {"runtime", "state", "host", "home", "tmp"}) {
            std::filesystem::create_directory(root_ / folder);
        }
        ::chmod((root_ / "runtime").c_str(), 0700);
        SaveAndSet("XDG_RUNTIME_DIR", (root_ / "runtime").string());
        SaveAndSet("XDG_STATE_HOME", (root_ / "state").string());
        SaveAndSet("HOME", (root_ / "home").string());
        SaveAndSet("TMPDIR", (root_ / "tmp").string());
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "http_proxy", "HTTP_PROXY",
                                 "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy",
                                 "NO_PROXY", "NVSE_CA_BUNDLE", "NVSE_NETWORK_TIMEOUT_MS"}) {
            SaveAndSet(name, std::nullopt);
        }
        platform::SetHostExecutablePathForTesting((root_ / "host" / "nvhost").string());
        WriteSettings("http://127.0.0.1:9/j/crashbin", "");
        previousNotifier_ = SetNotifier(&notifier_);
    }

    void TearDown() override {
        SetNotifier(previousNotifier_);
        platform::SetHostExecutablePathForTesting("");
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
        }
        folder_.reset();
    }

    // Sets (or removes) an environment variable until the end of the test.
    void SetEnv(const char* name, std::optional<std::string> value) {
        SaveAndSet(name, std::move(value));
    }

    // Replaces SendError.ini beside the host with [CONFIG], the URL and the given lines.
    void WriteSettings(const std::string& url, const std::string& lines) {
        std::ofstream(root_ / "host" / "SendError.ini", std::ios::trunc)
            << "[CONFIG]\nSend2Url=" << url << "\nDtdUrl=x\n"
            << lines;
    }

    std::filesystem::path TempFolder() const { return root_ / "runtime" / "NVSendError20"; }

    // What is left in the private temporary folder.
    std::vector<std::string> TempFiles() const {
        std::vector<std::string> names;
        if (std::filesystem::exists(TempFolder())) {
            for (const auto& entry : std::filesystem::directory_iterator(TempFolder())) {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }

    // Every exchange log written under the state folder, concatenated.
    std::string ExchangeLog() const {
        std::string text;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root_ / "state")) {
            if (entry.path().filename() == "SendError.log") {
                std::ifstream in(entry.path(), std::ios::binary);
                text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
        }
        return text;
    }

    // The texts of the log's records with this label ("Request Status:", ...), in order.
    std::vector<std::string> Records(const std::string& label) const {
        const std::string log = ExchangeLog();
        const std::string head = "******UploadData:  " + label + " ************* \r\n";
        std::vector<std::string> texts;
        for (std::size_t at = log.find(head); at != std::string::npos;
             at = log.find(head, at + head.size())) {
            const std::size_t start = at + head.size();
            std::size_t end = log.find("\r\n\r\n******UploadData:", start);
            if (end == std::string::npos) {
                end = log.find("\r\n\r\n\r\n####", start);
            }
            std::string text = log.substr(start, end == std::string::npos ? end : end - start);
            if (end == std::string::npos && text.size() >= 4 &&
                text.compare(text.size() - 4, 4, "\r\n\r\n") == 0) {
                text.resize(text.size() - 4);  // the last record of a log still open
            }
            texts.push_back(std::move(text));
        }
        return texts;
    }

    std::unique_ptr<test::TempFolder> folder_;
    std::filesystem::path root_;
    ExchangeNotifier notifier_;

  private:
    void SaveAndSet(const std::string& name, std::optional<std::string> value) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    Notifier* previousNotifier_ = nullptr;
};

}  // namespace nvse::test

#endif  // NVSE_TESTS_SUPPORT_EXCHANGE_ENVIRONMENT_H_
