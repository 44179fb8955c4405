/*
 * Finds a web address in text and hands addresses, help files and report files to the desktop
 * through shell_open's OpenDocument or its opener alone; OpenHelpFile retries once with a page
 * beside the file.
 */
#include "web_address.h"

#include <sys/stat.h>

#include <algorithm>

#include "dialog_texts.h"
#include "shell_open.h"

namespace nvse::dialogs {

std::optional<std::string> FindWebAddress(std::string_view text) {
    std::size_t start = std::min(text.find("http://"), text.find("https://"));
    if (start == std::string_view::npos) {
        start = text.find("www.");
    }
    if (start == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t end = text.find_first_of(" \t\r\n", start);
    // Without a following blank, npos as length takes the rest of the text.
    return std::string(text.substr(start, end == std::string_view::npos ? end : end - start));
}

std::string WebTargetForOpen(std::string_view address) {
    if (address.substr(0, 4) == "www.") {
        return "http://" + std::string(address);
    }
    return std::string(address);
}

bool OpenWebAddress(std::string_view address) {
    return dialogs::OpenDocument(WebTargetForOpen(address), dialogs::kShellVerbOpen, false);
}

bool OpenHelpFile(const std::string& path) {
    if (dialogs::OpenDocument(path, dialogs::kShellVerbOpen, true)) {
        return true;
    }
    // Without a '/', rfind gives npos, which wraps to 0 after +1, so the page name alone is tried.
    const std::string page = path.substr(0, path.rfind('/') + 1) + std::string(kHelpPageName);
    struct stat info {};
    // Only a regular file counts; a missing page or a folder skips the second attempt.
    const bool pageThere = ::stat(page.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    return pageThere && dialogs::OpenDocument(page, dialogs::kShellVerbOpen, true);
}

bool OpenReportFile(const std::string& path) {
    return dialogs::OpenWithDesktopOpener(path);
}

}  // namespace nvse::dialogs
