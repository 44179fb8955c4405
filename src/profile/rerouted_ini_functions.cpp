#include "profile/rerouted_ini_functions.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "profile/ini_shim_logger.h"
#include "profile/persistent_key_value_map_manager.h"

namespace nvse::profile {
namespace {

using Orvane::Utilities::IsTraceOn;
using Orvane::Utilities::PersistentDataLocation;
using Orvane::Utilities::PersistentKeyValueMapManager;
using Orvane::Utilities::WriteTraceLine;

constexpr const char* kTraceSource = "src\\reroutedinifunctions";
constexpr const char* kWinIni = "Win.ini";
constexpr const char* kNoLocation = "<NA>";

// Line numbers written with this file's own trace lines.
enum TraceLine : int {
    kGetStringLine = 58,
    kGetIntLine = 77,
    kGetSectionLine = 101,
    kGetSectionNamesLine = 110,
    kWriteStringLine = 124,
    kWriteSectionLine = 142,
    kGetProfileStringLine = 173,
    kGetProfileIntLine = 181,
    kWriteProfileStringLine = 189,
    kLoadLine = 198,
    kUnloadLine = 214,
};

// Room for one key=value entry of a section write.
constexpr std::size_t kEntryBuffer = 8192;
// Room for the text of an integer value.
constexpr std::uint32_t kIntBuffer = 24;

const char* TextOrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

const char* FileOrWinIni(const char* file) {
    return file != nullptr && file[0] != '\0' ? file : kWinIni;
}

std::string FormatAccessTrace(const char* operation, const char* section, const char* key,
                              const char* valueLabel, const char* value, const char* file,
                              const char* source, int line) {
    std::string text = ",";
    text += operation;
    text += ", Section,\"";
    text += TextOrEmpty(section);
    text += "\",Key ,\"";
    text += TextOrEmpty(key);
    text += "\" ,";
    text += valueLabel;
    text += ", \"";
    text += value != nullptr ? value : "NULL";
    text += "\",IniFileName, \"";
    text += file;
    text += "\",source, ";
    text += TextOrEmpty(source);
    text += ",line, ";
    text += std::to_string(line);
    return text;
}

// The leading decimal number of text (blanks and a sign allowed before it); 0 without one.
// Values beyond the range of int are held at its ends.
int LeadingDecimal(const char* text) {
    while (*text == ' ' || *text == '\t') {
        ++text;
    }
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') {
        ++text;
    }
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        if (value <= 2147483648LL) {
            value = value * 10 + (*text - '0');
        }
    }
    value = negative ? -value : value;
    if (value > 2147483647LL) {
        return 2147483647;
    }
    if (value < -2147483648LL) {
        return -2147483647 - 1;
    }
    return static_cast<int>(value);
}

}  // namespace

std::uint32_t _UtilGetPrivateProfileString(const char* section, const char* key,
                                           const char* defaultValue, char* buffer,
                                           std::uint32_t size, const char* file, const char* source,
                                           int line) {
    file = FileOrWinIni(file);
    if (IsTraceOn()) {
        WriteTraceLine(kTraceSource, kGetStringLine,
                       FormatAccessTrace("_UtilGetPrivateProfileString", section, key, "Default",
                                         defaultValue, file, source, line));
    }
    // A null section or key keeps its meaning (a list of names) for the store.
    return PersistentKeyValueMapManager::Instance().GetValue(section, key, defaultValue, buffer,
                                                             size, file);
}

int _UtilGetPrivateProfileInt(const char* section, const char* key, int defaultValue,
                              const char* file, const char* source, int line) {
    WriteTraceLine(kTraceSource, kGetIntLine, "_UtilGetPrivateProfileInt Called.");
    char defaultText[kIntBuffer] = {};
    std::snprintf(defaultText, sizeof defaultText, "%d", defaultValue);
    char value[kIntBuffer] = {};
    _UtilGetPrivateProfileString(section, key, defaultText, value, kIntBuffer, file, source, line);
    return LeadingDecimal(value);
}

std::uint32_t _UtilGetPrivateProfileSection(const char* section, char* buffer, std::uint32_t size,
                                            const char* file, const char* source, int line) {
    WriteTraceLine(kTraceSource, kGetSectionLine,
                   "Alert! Alert!! Alert!!! _UtilGetPrivateProfileSection being called.");
    return _UtilGetPrivateProfileString(section, nullptr, "", buffer, size, file, source, line);
}

std::uint32_t _UtilGetPrivateProfileSectionNames(char* buffer, std::uint32_t size, const char* file,
                                                 const char* source, int line) {
    WriteTraceLine(kTraceSource, kGetSectionNamesLine,
                   "Alert! Alert!! Alert!!! _UtilGetPrivateProfileSectionNames being called.");
    return _UtilGetPrivateProfileString(nullptr, nullptr, "", buffer, size, file, source, line);
}

bool _UtilWritePrivateProfileString(const char* section, const char* key, const char* value,
                                    const char* file, const char* source, int line) {
    file = FileOrWinIni(file);
    if (IsTraceOn()) {
        WriteTraceLine(kTraceSource, kWriteStringLine,
                       FormatAccessTrace("_UtilWritePrivateProfileString", section, key, "Value",
                                         value, file, source, line));
    }
    return PersistentKeyValueMapManager::Instance().SetValue(section, key, value, file) >= 0;
}

bool _UtilWritePrivateProfileSection(const char* section, const char* entries, const char* file,
                                     const char* source, int line) {
    WriteTraceLine(kTraceSource, kWriteSectionLine,
                   "Alert! Alert!! Alert!!! _UtilWritePrivateProfileSection being called.");
    if (entries == nullptr || entries[0] == '\0') {
        // No entries: the section goes.
        return _UtilWritePrivateProfileString(section, nullptr, nullptr, file, source, line);
    }
    bool result = true;
    for (const char* entry = entries; *entry != '\0'; entry += std::strlen(entry) + 1) {
        char work[kEntryBuffer] = {};
        std::strncpy(work, entry, kEntryBuffer - 1);
        char* equals = std::strchr(work, '=');
        if (equals == nullptr) {
            // Not a key=value entry: nothing is written for it, and the call reports that.
            result = false;
            continue;
        }
        *equals = '\0';
        result =
            _UtilWritePrivateProfileString(section, work, equals + 1, file, source, line) && result;
    }
    return result;
}

std::uint32_t _UtilGetProfileString(const char* section, const char* key, const char* defaultValue,
                                    char* buffer, std::uint32_t size, const char* source,
                                    int line) {
    WriteTraceLine(kTraceSource, kGetProfileStringLine, "_UtilGetProfileString Called.");
    return _UtilGetPrivateProfileString(section, key, defaultValue, buffer, size, kWinIni, source,
                                        line);
}

int _UtilGetProfileInt(const char* section, const char* key, int defaultValue, const char* source,
                       int line) {
    WriteTraceLine(kTraceSource, kGetProfileIntLine, "_UtilGetProfileInt Called.");
    return _UtilGetPrivateProfileInt(section, key, defaultValue, kWinIni, source, line);
}

bool _UtilWriteProfileString(const char* section, const char* key, const char* value,
                             const char* source, int line) {
    WriteTraceLine(kTraceSource, kWriteProfileStringLine, "_UtilWriteProfileString Called.");
    return _UtilWritePrivateProfileString(section, key, value, kWinIni, source, line);
}

int UtilProfileLoad(const char* first, const char* second, const char* third) {
    WriteTraceLine(kTraceSource, kLoadLine, "UtilProfileLoad Called.");
    PersistentDataLocation location;
    location.isSet = true;
    location.productName = TextOrEmpty(first);
    const bool noVersion = second == nullptr || std::strcmp(second, kNoLocation) == 0;
    location.version = noVersion ? "" : second;
    location.third = TextOrEmpty(third);
    auto& manager = PersistentKeyValueMapManager::Instance();
    manager.SetDataLocation(std::move(location));
    manager.Reset();
    return 0;
}

int UtilProfileLoad() {
    WriteTraceLine(kTraceSource, kLoadLine, "UtilProfileLoad Called.");
    return 0;
}

int UtilProfileUnload() {
    WriteTraceLine(kTraceSource, kUnloadLine, "UtilProfileUnload Called.");
    PersistentKeyValueMapManager::Instance().Reset();
    return 0;
}

}  // namespace nvse::profile
