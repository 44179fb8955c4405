/*
 * Builds trace lines stamped with the local date and time, and appends them to a file in the
 * logging folder while the trace switch is on. WriteTraceLine checks the switch, creates the
 * folder levels, then opens the file, appends and closes it for every line.
 */
#include "profile/ini_shim_logger.h"

#include "platform/clock/clock.h"
#include "platform/files/folder_levels.h"
#include "platform/files/private_file.h"
#include "profile/data_directory.h"
#include "profile/redirection_switches.h"

namespace Orvane::Utilities {
namespace {

constexpr const char* kTraceFileName = "IniShimLogger.txt";

// The clock is read once, so the date and the time come from the same instant. A null source makes
// the line start with " (".
std::string FormatTraceLine(const char* source, int line, std::string_view message) {
    const std::int64_t now = nvse::platform::NowSeconds();
    std::string text = source != nullptr ? source : "";
    text += " (";
    text += std::to_string(line);
    text += ") :  MESSAGE: ";
    text += nvse::platform::FormatLocalTime(now, "%m/%d/%y");
    text += " -  ";
    text += nvse::platform::FormatLocalTime(now, "%H:%M:%S");
    text += "\t --";
    text += message;
    text += " ::: \n";
    return text;
}

}  // namespace

bool IsTraceOn() {
    return GetRedirectionSwitches().isIniLogOn;
}

std::string TraceFolder() {
    return LoggingFolder();
}

std::string TraceFilePath() {
    const std::string folder = TraceFolder();
    // An unknown folder gives an empty path rather than a bare file name that would resolve
    // against the working folder.
    return folder.empty() ? std::string() : folder + kTraceFileName;
}

void WriteTraceLine(const char* source, int line, std::string_view message) {
    if (!IsTraceOn()) {
        return;
    }
    const std::string folder = TraceFolder();
    // When the folder is unknown or cannot be created, the line is dropped without any report.
    if (folder.empty() || !nvse::platform::MakeFolderLevels(folder)) {
        return;
    }
    // Opened for each line, so that the file is complete even if the process dies.
    nvse::platform::AppendOnlyFile file;
    if (file.Open(folder + kTraceFileName)) {
        file.Append(FormatTraceLine(source, line, message));
    }
}

}  // namespace Orvane::Utilities
