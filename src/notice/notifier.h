// How the library tells the user something or asks a yes/no question outside its dialogs:
// the "Com Error" box, the archive messages, the retry question. With a display the dialogs
// program shows them; without one, messages go to stderr and the exchange log and questions
// get the configured non-interactive answer.
#ifndef NVSE_NOTICE_NOTIFIER_H_
#define NVSE_NOTICE_NOTIFIER_H_

#include <string>

namespace nvse {

enum class MessageIcon { kError, kInformation, kWarning, kQuestion };

class Notifier {
  public:
    virtual ~Notifier() = default;
    // A modal message with an OK button.
    virtual void ShowMessage(const std::string& text, MessageIcon icon) = 0;
    // A Yes/No question; nonInteractiveAnswer is what counts when no one can be asked.
    virtual bool AskYesNo(const std::string& question, bool nonInteractiveAnswer) = 0;
    // Asks for the user name and password that the proxy named proxy wants; true when the user
    // gave them (try again with them), false when declined. This default answers from the
    // ProxyUser and ProxyPassword settings, and declines when no user name is configured.
    // The password is never shown, logged or written anywhere.
    virtual bool AskProxyCredentials(const std::string& proxy, std::string* user,
                                     std::string* password);
};

// Receives every message while a send runs, so that it reaches the exchange log too.
class MessageLogSink {
  public:
    virtual ~MessageLogSink() = default;
    virtual void LogMessage(const std::string& text) = 0;
};

Notifier& CurrentNotifier();
// The notifier for a process without a display: stderr, the exchange log, configured answers.
Notifier& ConsoleNotifier();
// Replaces the notifier (null restores the default); returns the previous one.
Notifier* SetNotifier(Notifier* notifier);
// Sets the sink for messages (null: none); returns the previous one.
MessageLogSink* SetMessageLogSink(MessageLogSink* sink);
MessageLogSink* CurrentMessageLogSink();

// The box every failing XML step shows: "Com Error", error icon, OK.
void ShowComError();

}  // namespace nvse

#endif  // NVSE_NOTICE_NOTIFIER_H_
