/*
 * Implements the versions of the report, details, response and progress helpers and the notifier
 * that show their dialogs through the dialogs program. Each method asks the shared DialogSession
 * for the process on every call. When it gets null, the message, details, response and notifier
 * paths hand off to console counterparts, while progress just lets the send go on. Parent windows
 * pass through ParentWindowOr, so a zero parent becomes the one stored by SetParentWindow. A Send
 * from the report dialog writes the typed text and email back into the report data as custom
 * fields.
 */
#include "ui/dialog_ui_helpers.h"

#include <string>
#include <utility>
#include <vector>

#include "settings/file_names.h"
#include "ui/console_ui_helpers.h"
#include "ui/progress_position.h"

namespace nvse {
namespace {

std::string ApplicationName(const std::string& title) {
    if (!title.empty()) {
        return title;
    }
    std::string name;
    MakeFileName(name, FNK_EXE_NAME);
    return name;
}

// Empty when the executable folder cannot be found; otherwise the file name is appended straight
// to the folder string with no separator inserted.
std::string HelpFilePath() {
    std::string folder;
    if (!MakeFileName(folder, FNK_EXE_DIR)) {
        return std::string();
    }
    return folder + "err_rep.chm";
}

// kInformation, and any value that is not one of the listed enumerators, ends at the information
// icon.
MessageBoxIcon BoxIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::kError:
            return MessageBoxIcon::kError;
        case MessageIcon::kWarning:
            return MessageBoxIcon::kWarning;
        case MessageIcon::kQuestion:
            return MessageBoxIcon::kQuestion;
        case MessageIcon::kInformation:
            break;
    }
    return MessageBoxIcon::kInformation;
}

// Without the dialogs program the console helper of the same kind answers, with this helper's
// data.
template <typename Console, typename Base>
SEND_ERROR_UI_RET_TYPE ShowOnConsole(const Base& helper, ParentWindow parent) {
    Console console;
    // Assigns only the Base part of the helper, such as its title and data, into a fresh console
    // helper, which then answers with that state.
    static_cast<Base&>(console) = helper;
    return console.DisplayDialog(parent);
}

}  // namespace

// --- message ---------------------------------------------------------------------------------

DialogMsgUIHelper::DialogMsgUIHelper(std::shared_ptr<DialogSession> session)
    : UploadDataMsgUIHelper(nullptr, nullptr), session_(std::move(session)) {}

SEND_ERROR_UI_RET_TYPE DialogMsgUIHelper::DisplayDialog(ParentWindow parent) {
    DialogProcess* process = session_->Process();
    if (process == nullptr) {
        return ShowOnConsole<ConsoleMsgUIHelper, UploadDataMsgUIHelper>(*this, parent);
    }
    ReportDialogRequest request;
    request.parentWindow = ParentWindowOr(parent);
    request.applicationName = ApplicationName(m_title);
    request.codeText = m_codeText;
    request.dialogType = static_cast<int>(m_dialogType);
    request.hasSolution = m_hasSolution != 0;
    request.helpFilePath = HelpFilePath();
    const std::optional<ReportDialogAnswer> answer = process->RunReportDialog(request);
    if (!answer) {
        // With no answer, the report data is left untouched.
        return SEND_ERROR_UI_DONT_SEND;
    }
    // Only a Send stores the typed text. Each setter skips empty text, and otherwise adds a custom
    // field and rebuilds the report XML.
    if (answer->result == SEND_ERROR_UI_SEND) {
        SetAdditionalMsgText(answer->additionalText);
        SetEmailText(answer->emailText);
    }
    // Any result code other than Send or View Report maps to Don't Send.
    switch (answer->result) {
        case SEND_ERROR_UI_SEND:
            return SEND_ERROR_UI_SEND;
        case SEND_ERROR_UI_VIEW_REPORT:
            return SEND_ERROR_UI_VIEW_REPORT;
        default:
            return SEND_ERROR_UI_DONT_SEND;
    }
}

// --- details ---------------------------------------------------------------------------------

DialogDetailsUIHelper::DialogDetailsUIHelper(std::shared_ptr<DialogSession> session)
    : UploadDataDetailsUIHelper(nullptr, nullptr), session_(std::move(session)) {}

SEND_ERROR_UI_RET_TYPE DialogDetailsUIHelper::DisplayDialog(ParentWindow parent) {
    DialogProcess* process = session_->Process();
    if (process == nullptr) {
        return ShowOnConsole<ConsoleDetailsUIHelper, UploadDataDetailsUIHelper>(*this, parent);
    }
    std::vector<DetailsFile> files;
    // Descriptions pair with paths by index. A path past the end of the description list gets an
    // empty one: with 3 paths and 2 descriptions, the third file has none.
    if (m_data != nullptr) {
        const std::vector<std::string>& paths = m_data->GetFileList();
        const std::vector<std::string>& descriptions = m_data->GetFileDescriptionList();
        for (std::size_t i = 0; i < paths.size(); ++i) {
            files.push_back({paths[i], i < descriptions.size() ? descriptions[i] : std::string()});
        }
    }
    // The dialog's outcome is ignored; with the program present, this helper always returns Send.
    process->RunDetailsDialog(ParentWindowOr(parent), m_title, files);
    return SEND_ERROR_UI_SEND;
}

// --- response --------------------------------------------------------------------------------

DialogResponseUIHelper::DialogResponseUIHelper(std::shared_ptr<DialogSession> session)
    : UploadDataResponseUIHelper(nullptr, nullptr), session_(std::move(session)) {}

void DialogResponseUIHelper::SetMessageText(const char* text) {
    // A null or empty text keeps the previous message instead of clearing it.
    if (text == nullptr || *text == '\0') {
        return;
    }
    m_messageText = text;
}

SEND_ERROR_UI_RET_TYPE DialogResponseUIHelper::DisplayDialog(ParentWindow parent) {
    DialogProcess* process = session_->Process();
    if (process == nullptr) {
        return ShowOnConsole<ConsoleResponseUIHelper, UploadDataResponseUIHelper>(*this, parent);
    }
    const std::optional<int> result = process->RunResponseDialog(
        ParentWindowOr(parent), m_title, m_messageText, static_cast<int>(m_reportType));
    // No result, or any code other than Send, becomes Don't Send.
    return result && *result == SEND_ERROR_UI_SEND ? SEND_ERROR_UI_SEND : SEND_ERROR_UI_DONT_SEND;
}

// --- progress --------------------------------------------------------------------------------

DialogProgressUIHelper::DialogProgressUIHelper(std::shared_ptr<DialogSession> session)
    : UploadDataProgressUIHelper(nullptr, nullptr), session_(std::move(session)) {}

DialogProgressUIHelper::~DialogProgressUIHelper() {
    // Closes a still-open progress window so it does not stay up after the helper is gone.
    KillDialog();
}

SEND_ERROR_UI_RET_TYPE DialogProgressUIHelper::DisplayDialog(ParentWindow parent) {
    DialogProcess* process = session_->Process();
    if (process == nullptr) {
        // Without the program there is no progress window, and the send goes on.
        return SEND_ERROR_UI_SEND;
    }
    // While a window is open, further calls do nothing. The start position is recorded at each
    // open attempt, so the bar counts this send from zero.
    if (!open_) {
        open_ = process->OpenProgress(ParentWindowOr(parent), range_);
        startPosition_ = ProgressPosition();
    }
    return SEND_ERROR_UI_SEND;
}

void DialogProgressUIHelper::SetProgressRange(std::uint64_t range) {
    range_ = range;
}

int DialogProgressUIHelper::KillDialog() {
    if (open_) {
        if (DialogProcess* process = session_->Process()) {
            process->CloseProgress();
        }
        open_ = false;
    }
    // The range resets to 0 on every call, even when no window was open, so the next window opens
    // with range 0 unless SetProgressRange runs again first.
    range_ = 0;
    return 1;
}

SEND_ERROR_UI_RET_TYPE DialogProgressUIHelper::SetProgress(std::uint64_t bytes) {
    // The shared position advances even when no window is open, so bytes reported before the
    // dialog opens go into startPosition_ rather than onto this bar.
    const std::uint64_t position = AdvanceProgressPosition(bytes);
    if (!open_) {
        return SEND_ERROR_UI_SEND;
    }
    DialogProcess* process = session_->Process();
    // A program that has ended counts as cancelled.
    if (process == nullptr || process->SetProgressPosition(position - startPosition_)) {
        return SEND_ERROR_UI_DONT_SEND;
    }
    return SEND_ERROR_UI_SEND;
}

// --- notifier --------------------------------------------------------------------------------

DialogsNotifier::DialogsNotifier(std::shared_ptr<DialogSession> session)
    : session_(std::move(session)) {}

void DialogsNotifier::ShowMessage(const std::string& text, MessageIcon icon) {
    DialogProcess* process = session_->Process();
    if (process == nullptr) {
        ConsoleNotifier().ShowMessage(text, icon);
        return;
    }
    // The text is logged before the box is shown, so it reaches the log even if the box never
    // returns.
    if (MessageLogSink* sink = CurrentMessageLogSink()) {
        sink->LogMessage(text);
    }
    process->ShowMessageBox(ParentWindowOr(0), ProductTitle(), text, BoxIcon(icon),
                            MessageBoxButtons::kOk);
}

bool DialogsNotifier::AskYesNo(const std::string& question, bool nonInteractiveAnswer) {
    DialogProcess* process = session_->Process();
    if (process == nullptr) {
        return ConsoleNotifier().AskYesNo(question, nonInteractiveAnswer);
    }
    if (MessageLogSink* sink = CurrentMessageLogSink()) {
        sink->LogMessage(question);
    }
    const std::optional<MessageBoxAnswer> answer =
        process->ShowMessageBox(ParentWindowOr(0), ProductTitle(), question,
                                MessageBoxIcon::kQuestion, MessageBoxButtons::kYesNo);
    // No answer, or any answer but Yes, counts as No. nonInteractiveAnswer is used only by the
    // console path.
    return answer && *answer == MessageBoxAnswer::kYes;
}

bool DialogsNotifier::AskProxyCredentials(const std::string& proxy, std::string* user,
                                          std::string* password) {
    DialogProcess* process = session_->Process();
    if (process == nullptr) {
        // Falls back to the base Notifier's behaviour, not to ConsoleNotifier.
        return Notifier::AskProxyCredentials(proxy, user, password);
    }
    const std::optional<ProxyCredentialsAnswer> answer =
        process->AskProxyCredentials(ParentWindowOr(0), proxy);
    // A declined or missing answer, or a null output pointer, returns false and writes nothing.
    if (!answer || !answer->accepted || user == nullptr || password == nullptr) {
        return false;
    }
    *user = answer->userName;
    *password = answer->password;
    return true;
}

}  // namespace nvse
