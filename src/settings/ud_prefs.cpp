/*
 * Reads the library's settings from the CONFIG section of the settings file through the rerouted
 * profile functions, one key per field. When no file name can be made, every field keeps its
 * in-class default. UnreadableSettingsFile and MinidumpFlagsFromSetting are static and fill no
 * object.
 */
#include "settings/ud_prefs.h"

#include "platform/ini/ini_file.h"
#include "profile/rerouted_ini_functions.h"
#include "settings/file_names.h"

namespace nvse {
namespace {

constexpr const char* kSection = "CONFIG";
constexpr const char* kSource = "Src\\UDPrefs";

constexpr const char* kDefaultSend2Url = "https://reports.orvane.example/j/crashbin";
constexpr const char* kDefaultDtdUrl = "http://reports.orvane.example/dtds/nvncrashbin.dtd";

// Reads one text key into field through a buffer of the field's size.
template <std::size_t N>
void ReadText(FixedText<N>& field, const char* key, const char* defaultValue,
              const std::string& file, int line) {
    // The buffer holds N characters, the field's capacity, and starts zeroed; the profile reader
    // is given N as its size.
    char buffer[N] = {};
    profile::_UtilGetPrivateProfileString(kSection, key, defaultValue, buffer, N, file.c_str(),
                                          kSource, line);
    field.Assign(buffer);
}

std::int32_t ReadInt(const char* key, int defaultValue, const std::string& file, int line) {
    return profile::_UtilGetPrivateProfileInt(kSection, key, defaultValue, file.c_str(), kSource,
                                              line);
}

}  // namespace

UDPrefs::UDPrefs() {
    std::string file;
    if (!MakeFileName(file, FNK_SETTINGS_INI)) {
        return;
    }
    ReadText(send2Url_, "Send2Url", kDefaultSend2Url, file, 40);
    ReadText(dtdUrl_, "DtdUrl", kDefaultDtdUrl, file, 41);
    inetSession_ = ReadInt("InetSession", 0, file, 42);
    showErrorCodeRepId_ = ReadInt("ShowErrorCodeRepID", 1, file, 43);
    logFileLocation_ = ReadInt("LogFileLocation", 0, file, 44);
    // The MinidumpType number is turned into a single flag bit rather than stored as read.
    minidumpFlags_ = MinidumpFlagsFromSetting(ReadInt("MinidumpType", 0, file, 45));

    nonInteractiveSend_ = ReadInt("NonInteractiveSend", 0, file, 46);
    nonInteractiveRetry_ = ReadInt("NonInteractiveRetry", 0, file, 47);
}

// The file name comes back only when it can be named but not read; why is filled only then, and
// only when it is not null.
std::string UDPrefs::UnreadableSettingsFile(std::string* why) {
    std::string file;
    if (!MakeFileName(file, FNK_SETTINGS_INI)) {
        return {};
    }
    std::string reason;
    if (platform::IniFileReadable(file.c_str(), &reason)) {
        return {};
    }
    if (why != nullptr) {
        *why = reason;
    }
    return file;
}

std::uint32_t UDPrefs::MinidumpFlagsFromSetting(std::int32_t value) {
    // Settings 1 to 10 select one bit: 1 gives 0x1, 3 gives 0x4, 10 gives 0x200; 0, negatives and
    // 11 upward give no flags.
    if (value < 1 || value > 10) {
        return 0;
    }
    return 1u << (value - 1);
}

}  // namespace nvse
