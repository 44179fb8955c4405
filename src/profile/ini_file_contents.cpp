/*
 * Lists an INI file's sections, then each section's keys, then each key's value, using the same
 * INI engine call and one shared buffer. The rows come out as IniEntry values in the order the
 * engine returns them. A section without keys still yields one row, with an empty key and value.
 */
#include "profile/ini_file_contents.h"

#include <algorithm>

#include "platform/files/paths.h"
#include "platform/ini/ini_file.h"

namespace Orvane::Utilities {
namespace {

// At least the classic 4096 bytes; a larger file gets room for all of itself, so that no
// value or list is ever cut.
constexpr std::uint64_t kSmallestBuffer = 4096;

// count is the number of bytes the engine copied, and names are NUL-terminated. An empty name ends
// the list, so bytes past the list are never read.
std::vector<std::string> SplitList(const std::vector<char>& buffer, std::uint32_t count) {
    std::vector<std::string> names;
    for (std::size_t start = 0; start < count;) {
        std::string name(buffer.data() + start);
        if (name.empty()) {
            break;
        }
        start += name.size() + 1;
        names.push_back(std::move(name));
    }
    return names;
}

}  // namespace

bool ReadIniFileContents(const std::string& path, std::vector<IniEntry>* entries) {
    entries->clear();
    const auto size = nvse::platform::FileSize(path);
    if (!size) {
        return false;
    }
    // A 100-byte file gets a 4096-byte buffer; a 10,000-byte file gets 10,002 bytes, the extra two
    // holding a list's terminators.
    std::vector<char> buffer(static_cast<std::size_t>(std::max(*size + 2, kSmallestBuffer)));
    const auto read = [&](const char* section, const char* key) {
        // The buffer is zeroed before each call because SplitList and the value copy rely on NUL
        // bytes after what the engine wrote.
        std::fill(buffer.begin(), buffer.end(), '\0');
        return nvse::platform::IniGetString(section, key, "", buffer.data(),
                                            static_cast<std::uint32_t>(buffer.size()),
                                            path.c_str());
    };
    // The section list is copied into strings before the loop starts, so reusing buffer for keys
    // and values inside the loop does not disturb it.
    for (const std::string& section : SplitList(buffer, read(nullptr, nullptr))) {
        const std::vector<std::string> keys = SplitList(buffer, read(section.c_str(), nullptr));
        if (keys.empty()) {
            entries->push_back({section, {}, {}});
        }
        for (const std::string& key : keys) {
            const std::uint32_t count = read(section.c_str(), key.c_str());
            entries->push_back({section, key, std::string(buffer.data(), count)});
        }
    }
    return true;
}

}  // namespace Orvane::Utilities
