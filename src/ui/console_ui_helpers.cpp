/*
 * Console counterparts of the upload dialogs, with no windows of their own. The send question goes
 * to the current notifier's AskYesNo, with the NonInteractiveSend setting passed as its second
 * argument. The details and response helpers hand their text to ShowMessage. The progress helper
 * only moves the shared progress position, and every helper except the question answers Send.
 */
#include "ui/console_ui_helpers.h"

#include <string>

#include "notice/notifier.h"
#include "settings/ud_prefs.h"
#include "ui/progress_position.h"

namespace nvse {

SEND_ERROR_UI_RET_TYPE ConsoleMsgUIHelper::DisplayDialog(ParentWindow /*parent*/) {
    const UDPrefs prefs;
    std::string question =
        "Send the " + std::string(ReportTypeName(m_dialogType)) + " report of " + m_title + "?";
    // The code is added only when there is one, for example "... of App? (Code: 42)".
    if (!m_codeText.empty()) {
        question += " (Code: " + m_codeText + ")";
    }
    const bool send = CurrentNotifier().AskYesNo(question, prefs.GetNonInteractiveSend() != 0);
    return send ? SEND_ERROR_UI_SEND : SEND_ERROR_UI_DONT_SEND;
}

SEND_ERROR_UI_RET_TYPE ConsoleDetailsUIHelper::DisplayDialog(ParentWindow /*parent*/) {
    // With no report data there is nothing to list, and the answer is still Send.
    if (m_data == nullptr) {
        return SEND_ERROR_UI_SEND;
    }
    std::string listing = "Files of the report";
    for (const std::string& file : m_data->GetFileList()) {
        listing += "\n  " + file;
    }
    CurrentNotifier().ShowMessage(listing, MessageIcon::kInformation);
    return SEND_ERROR_UI_SEND;
}

void ConsoleResponseUIHelper::SetMessageText(const char* text) {
    // A null or empty text keeps the earlier message, so DisplayDialog shows that one.
    if (text == nullptr || *text == '\0') {
        return;
    }
    m_messageText = text;
}

SEND_ERROR_UI_RET_TYPE ConsoleResponseUIHelper::DisplayDialog(ParentWindow /*parent*/) {
    CurrentNotifier().ShowMessage(m_messageText, MessageIcon::kInformation);
    return SEND_ERROR_UI_SEND;
}

SEND_ERROR_UI_RET_TYPE ConsoleProgressUIHelper::DisplayDialog(ParentWindow /*parent*/) {
    return SEND_ERROR_UI_SEND;
}

void ConsoleProgressUIHelper::SetProgressRange(std::uint64_t range) {
    range_ = range;
}

int ConsoleProgressUIHelper::KillDialog() {
    range_ = 0;
    return 1;
}

SEND_ERROR_UI_RET_TYPE ConsoleProgressUIHelper::SetProgress(std::uint64_t bytes) {
    AdvanceProgressPosition(bytes);
    return SEND_ERROR_UI_SEND;  // no dialog, so nobody can press Cancel
}

}  // namespace nvse
