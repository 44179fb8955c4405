// The settings library's trace file, IniShimLogger.txt: one line per traced event, written
// only while the "IsIniLogOn" switch is on.
#ifndef NVSE_PROFILE_INI_SHIM_LOGGER_H_
#define NVSE_PROFILE_INI_SHIM_LOGGER_H_

#include <string>
#include <string_view>

namespace Orvane::Utilities {

// True when trace lines are written; callers use it to skip building a message.
bool IsTraceOn();

// Appends one line: source, " (", line, ") :  MESSAGE: ", MM/DD/YY, " -  ", HH:MM:SS,
// "\t --", message, " ::: " and a line feed. Does nothing while tracing is off; a line that
// cannot be written is dropped.
void WriteTraceLine(const char* source, int line, std::string_view message);

// The folder of the trace file, ending in "/" (LoggingFolder()); empty when it is not known.
std::string TraceFolder();

// The trace file's full path; empty when TraceFolder() is.
std::string TraceFilePath();

}  // namespace Orvane::Utilities

#endif  // NVSE_PROFILE_INI_SHIM_LOGGER_H_
