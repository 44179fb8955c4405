/*
 * Exported C profile functions that stand in for INI reads and writes. Each runs its work inside
 * Guarded, so no exception crosses the C boundary, writes trace lines, and most hand the request
 * to the process-wide PersistentKeyValueMapManager. A null or empty file name becomes Win.ini, and
 * the variants without a file argument always use it. Integer reads go through the string read
 * with the default given as text. Section writes become one string write per key=value entry.
 * UtilProfileLoad installs a data location before resetting the manager; UtilProfileUnload only
 * resets it.
 */
#include "OrvaneUtilities/OrvaneUtilities.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "profile/ini_shim_logger.h"
#include "profile/persistent_key_value_map_manager.h"

namespace {

using Orvane::Utilities::IsTraceOn;
using Orvane::Utilities::PersistentDataLocation;
using Orvane::Utilities::PersistentKeyValueMapManager;
using Orvane::Utilities::WriteTraceLine;

// The source name written with each trace line of this file.
constexpr const char* kTraceSource = "src\\reroutedinifunctions";
constexpr const char* kWinIni = "Win.ini";
// A version argument equal to this text counts as no version at all.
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

// Lets the trace and location code treat a null pointer as empty text.
const char* TextOrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

const char* FileOrWinIni(const char* file) {
    // Null and "" both select Win.ini; any other name is passed on unchanged.
    return file != nullptr && file[0] != '\0' ? file : kWinIni;
}

// Builds one comma-separated trace record: ("op", "S", null, "Value", null, "a.ini", null, 5)
// gives ,op, Section,"S",Key ,"" ,Value, "NULL",IniFileName, "a.ini",source, ,line, 5. A null
// value is written NULL, unlike null section, key and source, which become empty. file must not be
// null; callers resolve it first.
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
    // Only spaces and tabs are skipped; any other leading character ends the number, giving 0.
    while (*text == ' ' || *text == '\t') {
        ++text;
    }
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') {
        ++text;
    }
    long long value = 0;
    // Digits stop being added once value passes 2147483648, so long runs cannot overflow:
    // "99999999999" gives 2147483647, "-3000000000" gives INT_MIN, "12ab" gives 12.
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
        // Written as -2147483647 - 1 because the literal 2147483648 does not fit an int.
        return -2147483647 - 1;
    }
    return static_cast<int>(value);
}

// Runs an exported operation; nothing thrown inside the library leaves it.
template <typename Result, typename Operation>
Result Guarded(Result failure, Operation operation) noexcept {
    // failure is what the caller sees when anything is thrown: the Int functions pass their
    // default, the others 0.
    try {
        return operation();
    } catch (...) {
        return failure;
    }
}

std::uint32_t GetString(const char* section, const char* key, const char* defaultValue,
                        char* buffer, std::uint32_t size, const char* file, const char* source,
                        int line) {
    // Resolved before tracing, so the trace shows the file actually used.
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

int GetInt(const char* section, const char* key, int defaultValue, const char* file,
           const char* source, int line) {
    // The default goes in as decimal text, so a missing key reads back as it: -5 becomes "-5" and
    // parses to -5.
    char defaultText[kIntBuffer] = {};
    std::snprintf(defaultText, sizeof defaultText, "%d", defaultValue);
    char value[kIntBuffer] = {};
    GetString(section, key, defaultText, value, kIntBuffer, file, source, line);
    // A stored value not starting with a number reads as 0, not as the default.
    return LeadingDecimal(value);
}

bool WriteString(const char* section, const char* key, const char* value, const char* file,
                 const char* source, int line) {
    file = FileOrWinIni(file);
    if (IsTraceOn()) {
        WriteTraceLine(kTraceSource, kWriteStringLine,
                       FormatAccessTrace("_UtilWritePrivateProfileString", section, key, "Value",
                                         value, file, source, line));
    }
    // A negative result from the manager means failure; zero and above count as success.
    return PersistentKeyValueMapManager::Instance().SetValue(section, key, value, file) >= 0;
}

bool WriteSection(const char* section, const char* entries, const char* file, const char* source,
                  int line) {
    // A null and an empty entry list are treated alike.
    if (entries == nullptr || entries[0] == '\0') {
        // No entries: the section goes.
        return WriteString(section, nullptr, nullptr, file, source, line);
    }
    bool result = true;
    // The buffer is zero-filled for each entry and at most kEntryBuffer - 1 bytes are copied, so
    // each entry ends in a zero there; a longer entry is cut to that length.
    std::vector<char> work(kEntryBuffer);
    // entries is a run of zero-terminated strings ended by an empty one: "a=1\0b=2\0\0" yields two
    // entries.
    for (const char* entry = entries; *entry != '\0'; entry += std::strlen(entry) + 1) {
        std::fill(work.begin(), work.end(), '\0');
        std::strncpy(work.data(), entry, kEntryBuffer - 1);
        // The first '=' splits the entry: "k=a=b" writes key k with value a=b, and "=v" an empty
        // key name.
        char* equals = std::strchr(work.data(), '=');
        if (equals == nullptr) {
            // Not a key=value entry: nothing is written for it, and the call reports that.
            result = false;
            continue;
        }
        *equals = '\0';
        // WriteString comes before && result, so every entry is still written after one fails.
        result = WriteString(section, work.data(), equals + 1, file, source, line) && result;
    }
    return result;
}

int Load(const char* first, const char* second, const char* third) {
    PersistentDataLocation location;
    location.isSet = true;
    location.productName = TextOrEmpty(first);
    // A null version or one equal to <NA> becomes empty; null productName or third become empty
    // too.
    const bool noVersion = second == nullptr || std::strcmp(second, kNoLocation) == 0;
    location.version = noVersion ? "" : second;
    location.third = TextOrEmpty(third);
    auto& manager = PersistentKeyValueMapManager::Instance();
    // The location is set before Reset, so the reset manager already works with the new one; the
    // result is always 0.
    manager.SetDataLocation(std::move(location));
    manager.Reset();
    return 0;
}

}  // namespace

extern "C" {

std::uint32_t _UtilGetPrivateProfileString(const char* section, const char* key,
                                           const char* defaultValue, char* buffer,
                                           std::uint32_t size, const char* file, const char* source,
                                           int line) {
    return Guarded<std::uint32_t>(
        0, [&] { return GetString(section, key, defaultValue, buffer, size, file, source, line); });
}

int _UtilGetPrivateProfileInt(const char* section, const char* key, int defaultValue,
                              const char* file, const char* source, int line) {
    return Guarded(defaultValue, [&] {
        WriteTraceLine(kTraceSource, kGetIntLine, "_UtilGetPrivateProfileInt Called.");
        return GetInt(section, key, defaultValue, file, source, line);
    });
}

std::uint32_t _UtilGetPrivateProfileSection(const char* section, char* buffer, std::uint32_t size,
                                            const char* file, const char* source, int line) {
    return Guarded<std::uint32_t>(0, [&] {
        WriteTraceLine(kTraceSource, kGetSectionLine,
                       "Alert! Alert!! Alert!!! _UtilGetPrivateProfileSection being called.");
        // The null key asks the manager for the section's key list; the default is empty.
        return GetString(section, nullptr, "", buffer, size, file, source, line);
    });
}

std::uint32_t _UtilGetPrivateProfileSectionNames(char* buffer, std::uint32_t size, const char* file,
                                                 const char* source, int line) {
    return Guarded<std::uint32_t>(0, [&] {
        WriteTraceLine(kTraceSource, kGetSectionNamesLine,
                       "Alert! Alert!! Alert!!! _UtilGetPrivateProfileSectionNames being called.");
        // A null section and a null key ask for the file's section names.
        return GetString(nullptr, nullptr, "", buffer, size, file, source, line);
    });
}

int _UtilWritePrivateProfileString(const char* section, const char* key, const char* value,
                                   const char* file, const char* source, int line) {
    // 1 on success, 0 on failure or on an exception.
    return Guarded(0, [&] { return WriteString(section, key, value, file, source, line) ? 1 : 0; });
}

int _UtilWritePrivateProfileSection(const char* section, const char* entries, const char* file,
                                    const char* source, int line) {
    return Guarded(0, [&] {
        WriteTraceLine(kTraceSource, kWriteSectionLine,
                       "Alert! Alert!! Alert!!! _UtilWritePrivateProfileSection being called.");
        return WriteSection(section, entries, file, source, line) ? 1 : 0;
    });
}

std::uint32_t _UtilGetProfileString(const char* section, const char* key, const char* defaultValue,
                                    char* buffer, std::uint32_t size, const char* source,
                                    int line) {
    return Guarded<std::uint32_t>(0, [&] {
        WriteTraceLine(kTraceSource, kGetProfileStringLine, "_UtilGetProfileString Called.");
        // Always reads Win.ini, whatever the caller's context.
        return GetString(section, key, defaultValue, buffer, size, kWinIni, source, line);
    });
}

int _UtilGetProfileInt(const char* section, const char* key, int defaultValue, const char* source,
                       int line) {
    return Guarded(defaultValue, [&] {
        WriteTraceLine(kTraceSource, kGetProfileIntLine, "_UtilGetProfileInt Called.");
        // Both the Profile and the PrivateProfile trace lines are written before the read.
        WriteTraceLine(kTraceSource, kGetIntLine, "_UtilGetPrivateProfileInt Called.");
        return GetInt(section, key, defaultValue, kWinIni, source, line);
    });
}

int _UtilWriteProfileString(const char* section, const char* key, const char* value,
                            const char* source, int line) {
    return Guarded(0, [&] {
        WriteTraceLine(kTraceSource, kWriteProfileStringLine, "_UtilWriteProfileString Called.");
        return WriteString(section, key, value, kWinIni, source, line) ? 1 : 0;
    });
}

int UtilProfileLoad(const char* productName, const char* version, const char* third) {
    return Guarded(0, [&] {
        WriteTraceLine(kTraceSource, kLoadLine, "UtilProfileLoad Called.");
        return Load(productName, version, third);
    });
}

int UtilProfileLoadNoLocation(void) {
    return Guarded(0, [&] {
        WriteTraceLine(kTraceSource, kLoadLine, "UtilProfileLoad Called.");
        // Only traces: the manager's location and contents stay as they are.
        return 0;
    });
}

int UtilProfileUnload(void) {
    return Guarded(0, [&] {
        WriteTraceLine(kTraceSource, kUnloadLine, "UtilProfileUnload Called.");
        // Resets without a new location; only UtilProfileLoad sets one.
        PersistentKeyValueMapManager::Instance().Reset();
        return 0;
    });
}

}  // extern "C"
