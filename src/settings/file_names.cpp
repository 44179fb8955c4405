#include "settings/file_names.h"

#include "NVSendError20/NVSendError20.h"
#include "platform/clock/clock.h"
#include "platform/files/host_executable_override.h"
#include "platform/files/paths.h"

namespace nvse {
namespace {

constexpr const char* kSendErrorStem = "SendError";
constexpr const char* kSettingsExtension = "ini";
constexpr const char* kLogExtension = "log";

// The host executable's path cut into its pieces. There is no drive on this system.
struct ExecutableParts {
    std::string drive;
    std::string folder;     // ending in "/"
    std::string name;       // without extension
    std::string extension;  // with its dot, or empty
};

bool SplitExecutablePath(const std::string& path, ExecutableParts& parts) {
    const auto slash = path.rfind('/');
    if (path.empty() || slash == std::string::npos || slash + 1 == path.size()) {
        return false;
    }
    parts.folder = path.substr(0, slash + 1);
    const std::string base = path.substr(slash + 1);
    // A leading dot names a hidden file; it does not start an extension.
    const auto dot = base.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        parts.name = base;
        return true;
    }
    parts.name = base.substr(0, dot);
    parts.extension = base.substr(dot);
    return true;
}

// The product name as one folder level: a "/" inside it becomes "_". Empty for "." and "..",
// which would name the folder itself or its parent.
std::string ProductFolderLevel(const char* productName) {
    std::string level = productName != nullptr ? productName : "";
    for (char& c : level) {
        if (c == '/') {
            c = '_';
        }
    }
    if (level == "." || level == "..") {
        return {};
    }
    return level;
}

std::string LogFolderUnderCommonFolder() {
    std::string folder;
    if (!GetCommonLogFolder(folder)) {
        return {};
    }
    const char* productName = UploadData::m_ProdInfo.GetProdName();
    if (productName == nullptr || productName[0] == '\0') {
        return folder;
    }
    const std::string level = ProductFolderLevel(productName);
    if (level.empty()) {
        return {};
    }
    return folder + level + "/";
}

bool NeedsTempFolder(std::uint32_t kind) {
    return kind == FNK_LOG_FILE || kind == FNK_PAYLOAD_XML || kind == FNK_MEMORY_DUMP ||
           kind == FNK_PAYLOAD_ZIP || kind == FNK_REPORT_XML;
}

std::string InTempFolder(const std::string& tempFolder, const std::string& stem,
                         const char* extension) {
    return tempFolder + stem + "." + extension;
}

}  // namespace

bool MakeFileName(std::string& name, std::uint32_t kind) {
    name.clear();
    ExecutableParts exe;
    if (!SplitExecutablePath(platform::EffectiveHostExecutablePath(), exe)) {
        return false;
    }
    // The private temporary folder is made only for the kinds that live in it.
    // The log outlives the send, so it never goes to the send's own working folder.
    std::string temp;
    if (kind == FNK_LOG_FILE) {
        temp = platform::SharedPrivateTempFolder();
    } else if (NeedsTempFolder(kind)) {
        temp = platform::PrivateTempFolder();
    }
    if (kind != FNK_LOG_FILE && NeedsTempFolder(kind) && temp.empty()) {
        return false;
    }
    switch (kind) {
        case FNK_LOG_FILE:
            GetLogFileName(name, temp);
            break;
        case FNK_SETTINGS_INI:
            name = exe.drive + exe.folder + kSendErrorStem + "." + kSettingsExtension;
            break;
        case FNK_EXE_DRIVE:
            name = exe.drive;
            break;
        case FNK_EXE_DIR:
            name = exe.folder;
            break;
        case FNK_EXE_NAME:
            name = exe.name;
            break;
        case FNK_EXE_EXT:
            name = exe.extension;
            break;
        case FNK_PAYLOAD_XML:
            name = InTempFolder(temp, "Report", "xml");
            break;
        case FNK_MEMORY_DUMP:
            name = InTempFolder(temp, "MemDump", "dmp");
            break;
        case FNK_PAYLOAD_ZIP:
            name = InTempFolder(temp, exe.name, "zip");
            break;
        case FNK_REPORT_XML:
            name = InTempFolder(temp, "ReportHeader", "xml");
            break;
        default:
            break;
    }
    return !name.empty();
}

bool GetLogFileName(std::string& name, const std::string& tempFolder) {
    name.clear();
    std::string folder = LogFolderUnderCommonFolder();
    if (folder.empty() || !EnsureFolderExists(folder)) {
        // The per-product folder cannot be used: the log goes to the temporary folder.
        folder = tempFolder;
    }
    if (!EnsureFolderExists(folder)) {
        return false;
    }
    name = folder + kSendErrorStem + "." + kLogExtension;
    return true;
}

bool GetCommonLogFolder(std::string& folder) {
    folder.clear();
    const std::string state = platform::UserStateFolder();
    if (state.empty()) {
        return false;
    }
    folder = state + "/Orvane/SendError/";
    return EnsureFolderExists(folder);
}

bool EnsureFolderExists(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    if (platform::IsDirectory(path)) {
        return true;
    }
    // Each "/" after the first character ends a level; missing levels are made top-down. The
    // last level is made only when the path ends in "/".
    for (auto slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string level = path.substr(0, slash);
        if (platform::PathExists(level)) {
            continue;
        }
        if (!platform::MakeDirectory(level, 0700)) {
            break;
        }
    }
    return platform::IsDirectory(path);
}

std::string FormatIsoLocalTime(std::int64_t seconds) {
    return platform::FormatLocalTime(seconds, "%Y-%m-%dT%H:%M:%S");
}

}  // namespace nvse
