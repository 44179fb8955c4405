// Names and folders of every file the library writes or reads on its own account.
#ifndef NVSE_SETTINGS_FILE_NAMES_H_
#define NVSE_SETTINGS_FILE_NAMES_H_

#include <cstdint>
#include <string>

namespace nvse {

// File-name kinds; a caller passes exactly one.
enum FILE_NAME_KIND : std::uint32_t {
    FNK_LOG_FILE = 1,        // <state>/Orvane/SendError/<product>/SendError.log
    FNK_SETTINGS_INI = 2,    // SendError.ini beside the host executable
    FNK_EXE_DRIVE = 4,       // always empty here: Linux paths have no drive
    FNK_EXE_DIR = 8,         // the executable's folder, ending in "/"
    FNK_EXE_NAME = 16,       // base name without extension
    FNK_EXE_EXT = 32,        // extension with its dot, or empty
    FNK_PAYLOAD_XML = 64,    // <temp>/Report.xml
    FNK_MEMORY_DUMP = 128,   // <temp>/MemDump.dmp
    FNK_PAYLOAD_ZIP = 256,   // <temp>/<exe name>.zip
    FNK_REPORT_XML = 512,    // <temp>/ReportHeader.xml
};

// Clears name and builds the name of the given kind; true when the name is not empty.
bool MakeFileName(std::string& name, std::uint32_t kind);
// The log file's name in the per-product log folder (tempFolder when that cannot be made).
bool GetLogFileName(std::string& name, const std::string& tempFolder);
// <state>/Orvane/SendError/, created when missing.
bool GetCommonLogFolder(std::string& folder);
// Creates every missing level of path; true when the whole path exists on return.
bool EnsureFolderExists(const std::string& path);
// Local time as "%Y-%m-%dT%H:%M:%S" (19 characters, no zone).
std::string FormatIsoLocalTime(std::int64_t seconds);

}  // namespace nvse

#endif  // NVSE_SETTINGS_FILE_NAMES_H_
