// An INI engine with the documented semantics of the classic profile functions:
// case-insensitive sections and keys, blanks trimmed, one pair of surrounding quotes dropped
// on read, ';' comments, section and key lists as zero-separated strings ending in an extra
// zero, and writes that create the file and section and keep the rest of the file as it was.
#ifndef NVSE_PLATFORM_INI_INI_FILE_H_
#define NVSE_PLATFORM_INI_INI_FILE_H_

#include <cstdint>
#include <string>

namespace nvse::platform {

// Reads a value into buffer (size bytes). A null section gives the list of section names, a
// null key the list of keys of the section. A missing file, section or key gives the default
// (null counts as empty). Returns the number of characters stored without the terminator(s);
// a value that does not fit is cut to size - 1 (lists: size - 2, ending in two zeros).
std::uint32_t IniGetString(const char* section, const char* key, const char* defaultValue,
                           char* buffer, std::uint32_t size, const char* file);

// Writes key=value into section. A null value deletes the key; a null key deletes the
// section. Creates the file (0600) and the section when needed. False when the file cannot be
// read or written.
bool IniWriteString(const char* section, const char* key, const char* value, const char* file);

// Whether file can be read as the engine reads it; false with the reason (for example "No such
// file or directory" or "not a regular file") in *why.
bool IniFileReadable(const char* file, std::string* why);

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_INI_INI_FILE_H_
