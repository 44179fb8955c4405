#include "web_address.h"

#include "shell_open.h"

namespace nvse::dialogs {

std::optional<std::string> FindWebAddress(std::string_view text) {
    std::size_t start = text.find("http://");
    if (start == std::string_view::npos) {
        start = text.find("www.");
    }
    if (start == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t end = text.find_first_of(" \t\r\n", start);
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
    return dialogs::OpenDocument(path, dialogs::kShellVerbOpen, true);
}

bool OpenReportFile(const std::string& path) {
    return dialogs::OpenWithDesktopOpener(path);
}

}  // namespace nvse::dialogs
