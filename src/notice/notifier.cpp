/*
 * Holds the process-wide notifier and message log sink as plain pointers that callers install and
 * restore. The Set functions return the previous pointer so a caller can put it back, and nothing
 * here owns or deletes them. When no notifier is installed, CurrentNotifier falls back to a
 * console one that writes to stderr and the log sink and answers questions without asking.
 * ShowComError sends the fixed "Com Error" message through whichever notifier is current.
 */
#include "notice/notifier.h"

#include <cstdio>

#include "settings/credentials.h"

namespace nvse {
namespace {

// Unlisted values also fall back to "information".
const char* IconWord(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::kError:
            return "error";
        case MessageIcon::kWarning:
            return "warning";
        case MessageIcon::kQuestion:
            return "question";
        case MessageIcon::kInformation:
            break;
    }
    return "information";
}

// Without a display nobody can be asked: messages go to stderr and to the exchange log of the
// running send, questions take the configured answer.
class ConsoleOutputNotifier final : public Notifier {
  public:
    void ShowMessage(const std::string& text, MessageIcon icon) override {
        std::fprintf(stderr, "NVSendError20 (%s): %s\n", IconWord(icon), text.c_str());
        if (MessageLogSink* sink = CurrentMessageLogSink()) {
            sink->LogMessage(text);
        }
    }

    // The logged line includes the answer given, so the log shows what was decided for each
    // question.
    bool AskYesNo(const std::string& question, bool nonInteractiveAnswer) override {
        const std::string answered =
            question + " [no display: answered " + (nonInteractiveAnswer ? "Yes" : "No") + "]";
        std::fprintf(stderr, "NVSendError20 (question): %s\n", answered.c_str());
        if (MessageLogSink* sink = CurrentMessageLogSink()) {
            sink->LogMessage(answered);
        }
        return nonInteractiveAnswer;
    }
};

Notifier* g_notifier = nullptr;
MessageLogSink* g_messageLogSink = nullptr;

}  // namespace

// The default version ignores the proxy name and uses the stored proxy credentials. It fails when
// either output is null or no user is stored; an empty password is accepted.
bool Notifier::AskProxyCredentials(const std::string& /*proxy*/, std::string* user,
                                   std::string* password) {
    const Credentials proxyCredentials = ReadProxyCredentials();
    if (user == nullptr || password == nullptr || proxyCredentials.user.empty()) {
        return false;
    }
    *user = proxyCredentials.user.c_str();
    *password = proxyCredentials.password.c_str();
    return true;
}

Notifier& ConsoleNotifier() {
    // Built on first use and shared by every caller.
    static ConsoleOutputNotifier notifier;
    return notifier;
}

Notifier& CurrentNotifier() {
    return g_notifier != nullptr ? *g_notifier : ConsoleNotifier();
}

// Passing null goes back to the console notifier.
Notifier* SetNotifier(Notifier* notifier) {
    Notifier* previous = g_notifier;
    g_notifier = notifier;
    return previous;
}

MessageLogSink* SetMessageLogSink(MessageLogSink* sink) {
    MessageLogSink* previous = g_messageLogSink;
    g_messageLogSink = sink;
    return previous;
}

MessageLogSink* CurrentMessageLogSink() {
    return g_messageLogSink;
}

void ShowComError() {
    CurrentNotifier().ShowMessage("Com Error", MessageIcon::kError);
}

}  // namespace nvse
