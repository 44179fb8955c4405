/*
 * Drives a headless browser through shell commands. BrowserProgram looks the browser up on the
 * PATH. Browser builds the shared command line with a time limit and a given profile folder, and
 * RenderedDom and Screenshot add their own flags, then read the output or check for the PNG file.
 * WithCredentials puts percent-encoded user info into an origin, so pages behind a password can be
 * loaded by URL.
 */
#include "headless_browser.h"

#include "support/shell_command.h"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace nvse::test {
namespace {

// Keeps letters, digits, '-', '_' and '.', and writes every other byte as %XX in upper-case hex:
// "a b@" becomes "a%20b%40".
std::string Encoded(const std::string& text) {
    std::string encoded;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 || c == '-' || c == '_' || c == '.') {
            encoded += c;
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", byte);
            encoded += hex;
        }
    }
    return encoded;
}

// timeout 120 ends the browser after 120 s, so a page that never finishes cannot hold the test.
std::string Browser(const std::filesystem::path& profile) {
    // No sandbox: the tests may run as root in a container, where Chromium's sandbox cannot
    // start.
    return "timeout 120 " + BrowserProgram() +
           " --headless --no-sandbox --disable-gpu --no-first-run --disable-extensions"
           " --user-data-dir=" +
           Quoted(profile.string());
}

}  // namespace

// Tries each name through the shell's command -v and keeps the first line of the first hit.
std::string BrowserProgram() {
    for (const char* name : {"chromium", "chromium-browser"}) {
        const std::string path = CommandOutput(std::string("command -v ") + name + " 2>/dev/null");
        if (!path.empty()) {
            return path.substr(0, path.find('\n'));
        }
    }
    return {};
}

std::string RenderedDom(const std::string& url, const std::filesystem::path& profile) {
    return CommandOutput(Browser(profile) + " --dump-dom " + Quoted(url) + " 2>/dev/null");
}

bool Screenshot(const std::string& url, const std::filesystem::path& profile,
                const std::filesystem::path& png) {
    CommandOutput(Browser(profile) + " --hide-scrollbars --window-size=1280,900 --screenshot=" +
                  Quoted(png.string()) + " " + Quoted(url) + " 2>/dev/null");
    // Success is judged only by whether the PNG exists afterwards.
    return std::filesystem::exists(png);
}

std::string WithCredentials(const std::string& origin, const std::string& user,
                            const std::string& password) {
    const auto scheme = origin.find("://");
    return origin.substr(0, scheme + 3) + Encoded(user) + ":" + Encoded(password) + "@" +
           origin.substr(scheme + 3);
}

}  // namespace nvse::test
