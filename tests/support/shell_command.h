// Running a shell command from a test: quoting a word for the shell, and what a command prints.
#ifndef NVSE_TESTS_SUPPORT_SHELL_COMMAND_H_
#define NVSE_TESTS_SUPPORT_SHELL_COMMAND_H_

#include <array>
#include <cstdio>
#include <string>

namespace nvse::test {

inline std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

inline std::string CommandOutput(const std::string& command) {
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

}  // namespace nvse::test

#endif  // NVSE_TESTS_SUPPORT_SHELL_COMMAND_H_
