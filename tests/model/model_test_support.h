// What the report model tests share: a notifier that records what the user would be shown,
// a fixed time zone, and small readers of built elements.
#ifndef NVSE_TESTS_MODEL_MODEL_TEST_SUPPORT_H_
#define NVSE_TESTS_MODEL_MODEL_TEST_SUPPORT_H_

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "notice/notifier.h"
#include "platform/text/text_codec.h"
#include "platform/xml/xml_dom.h"

namespace nvse::testing {

class RecordingNotifier : public Notifier {
  public:
    void ShowMessage(const std::string& text, MessageIcon icon) override {
        messages.emplace_back(text, icon);
    }
    bool AskYesNo(const std::string&, bool answer) override { return answer; }

    int ComErrors() const {
        int count = 0;
        for (const auto& message : messages) {
            count += message.first == "Com Error" && message.second == MessageIcon::kError;
        }
        return count;
    }

    std::vector<std::pair<std::string, MessageIcon>> messages;
};

// Installs a recording notifier and UTC as local time for one test; forgets pending faults.
class ModelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        previous_ = SetNotifier(&notifier_);
        document_ = platform::XmlDocument::Create(nullptr);
        ASSERT_NE(document_, nullptr);
    }
    void TearDown() override {
        platform::ClearXmlFaults();
        SetNotifier(previous_);
    }

    RecordingNotifier notifier_;
    std::unique_ptr<platform::XmlDocument> document_;

  private:
    Notifier* previous_ = nullptr;
};

inline std::string Utf8(const std::u16string& text) {
    return platform::Utf16ToUtf8(text);
}

// "Name=Text" of every child element, in order.
inline std::vector<std::string> ChildTexts(const platform::XmlNode& element) {
    std::vector<std::string> children;
    for (platform::XmlNode child = element.FirstChild(); child; child = child.NextSibling()) {
        children.push_back(Utf8(child.Name()) + "=" + Utf8(child.Text()));
    }
    return children;
}

}  // namespace nvse::testing

#endif  // NVSE_TESTS_MODEL_MODEL_TEST_SUPPORT_H_
