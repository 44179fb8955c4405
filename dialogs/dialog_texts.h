// The words of the dialogs, and how the report message dialog picks its title, message and
// button captions from the dialog type.
#ifndef NVSE_DIALOGS_DIALOG_TEXTS_H_
#define NVSE_DIALOGS_DIALOG_TEXTS_H_

#include <string>
#include <string_view>

namespace nvse::dialogs {

inline constexpr std::string_view kStepsPrompt = "I was trying to do: (steps you took)";
inline constexpr std::string_view kEmailPrompt =
    "We would like to be able to contact you for more details\nMy email address is: (optional)";
inline constexpr std::string_view kViewReport = "View report.";
inline constexpr std::string_view kLearnMore = "Learn more about event reporting";
inline constexpr std::string_view kCodeLabel = "Code:";
inline constexpr std::string_view kHelpFileNotFound = "Help File not found";
inline constexpr std::string_view kCouldNotOpenUrl = "Couldn't open URL";
inline constexpr std::string_view kHelpFileName = "err_rep.chm";
// Opened instead of the help file when nothing on the machine opens that.
inline constexpr std::string_view kHelpPageName = "err_rep.html";

inline constexpr std::string_view kDetailsTitle = "View Error Report";
inline constexpr std::string_view kNameLabel = "Name:";
inline constexpr std::string_view kDescriptionLabel = "Description:";
inline constexpr std::string_view kCloseButton = "&Close";

inline constexpr std::string_view kProgressTitle = "Sending Data";
inline constexpr std::string_view kProgressLabel = "Progress:";
inline constexpr std::string_view kCancelButton = "Cancel";

inline constexpr std::string_view kVisitPrompt =
    "To visit the Web page to fix and/or read about this problem click here:";
inline constexpr std::string_view kOkButton = "OK";

inline constexpr std::string_view kProxyTitle = "Proxy Authentication";
inline constexpr std::string_view kProxyPrompt =
    "The proxy server %s asks for a user name and password.";
inline constexpr std::string_view kProxyUserLabel = "&User name:";
inline constexpr std::string_view kProxyPasswordLabel = "&Password:";

// The additional-text box takes no more characters than this.
inline constexpr int kAdditionalTextLimit = 1024;
// The response text shows no more characters than this.
inline constexpr int kResponseTextLimit = 1024;

struct ReportDialogTexts {
    std::string title;
    std::string message;
    std::string firstButton;
    std::string secondButton;
    bool stopIcon = false;  // the error (stop) icon instead of the information icon
};

// Texts for a dialog type (0 Unknown, 1 Message, 2 Error, 3 Fatal Error, 4 Data; any other
// value counts as 0) with or without a known solution, for the named application.
ReportDialogTexts ReportDialogTextsFor(int dialogType, bool hasSolution,
                                       std::string_view applicationName);

// format with its first "%s" replaced by name; every other character, "%" included, stays.
std::string FillName(std::string_view format, std::string_view name);

}  // namespace nvse::dialogs

#endif  // NVSE_DIALOGS_DIALOG_TEXTS_H_
