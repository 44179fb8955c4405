// Web addresses in a server's answer, and how one is handed to the desktop.
#ifndef NVSE_DIALOGS_WEB_ADDRESS_H_
#define NVSE_DIALOGS_WEB_ADDRESS_H_

#include <optional>
#include <string>
#include <string_view>

namespace nvse::dialogs {

// The first address in text: from "http://" or "https://", whichever comes first, or when
// there is neither from "www.", to the next blank (space, tab or line break) or the end of the
// text.
std::optional<std::string> FindWebAddress(std::string_view text);

// What the desktop is asked to open for an address: one that starts with "www." has no scheme,
// which the desktop would take for a file name, so it gets "http://" in front.
std::string WebTargetForOpen(std::string_view address);

// Opens a web address in the user's browser; true on success.
bool OpenWebAddress(std::string_view address);
// Opens the help file with the program registered for its own extension; when nothing opens
// it, the page err_rep.html beside it, if there is one. True on success.
bool OpenHelpFile(const std::string& path);
// Opens a report file with the desktop's opener; true on success.
bool OpenReportFile(const std::string& path);

}  // namespace nvse::dialogs

#endif  // NVSE_DIALOGS_WEB_ADDRESS_H_
