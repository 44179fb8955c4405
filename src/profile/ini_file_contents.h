// Everything an INI file holds, read through the INI engine, for copying it elsewhere.
#ifndef NVSE_PROFILE_INI_FILE_CONTENTS_H_
#define NVSE_PROFILE_INI_FILE_CONTENTS_H_

#include <string>
#include <vector>

namespace Orvane::Utilities {

struct IniEntry {
    std::string section;
    std::string key;  // empty for a section without keys
    std::string value;
};

// Every section with its keys and values, in file order, names as the file writes them. False
// when the file cannot be read.
bool ReadIniFileContents(const std::string& path, std::vector<IniEntry>* entries);

}  // namespace Orvane::Utilities

#endif  // NVSE_PROFILE_INI_FILE_CONTENTS_H_
