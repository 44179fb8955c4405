#include "headless_browser.h"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace nvse::test {
namespace {

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string Output(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    std::array<char, 4096> buffer;
    std::size_t count = 0;
    while ((count = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        output.append(buffer.data(), count);
    }
    pclose(pipe);
    return output;
}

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

std::string Browser(const std::filesystem::path& profile) {
    // No sandbox: the tests may run as root in a container, where Chromium's sandbox cannot
    // start.
    return "timeout 120 " + BrowserProgram() +
           " --headless --no-sandbox --disable-gpu --no-first-run --disable-extensions"
           " --user-data-dir=" +
           Quoted(profile.string());
}

}  // namespace

std::string BrowserProgram() {
    for (const char* name : {"chromium", "chromium-browser"}) {
        const std::string path = Output(std::string("command -v ") + name + " 2>/dev/null");
        if (!path.empty()) {
            return path.substr(0, path.find('\n'));
        }
    }
    return {};
}

std::string RenderedDom(const std::string& url, const std::filesystem::path& profile) {
    return Output(Browser(profile) + " --dump-dom " + Quoted(url) + " 2>/dev/null");
}

bool Screenshot(const std::string& url, const std::filesystem::path& profile,
                const std::filesystem::path& png) {
    Output(Browser(profile) + " --hide-scrollbars --window-size=1280,900 --screenshot=" +
           Quoted(png.string()) + " " + Quoted(url) + " 2>/dev/null");
    return std::filesystem::exists(png);
}

std::string WithCredentials(const std::string& origin, const std::string& user,
                            const std::string& password) {
    const auto scheme = origin.find("://");
    return origin.substr(0, scheme + 3) + Encoded(user) + ":" + Encoded(password) + "@" +
           origin.substr(scheme + 3);
}

}  // namespace nvse::test
