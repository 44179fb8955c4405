#include "profile/legacy_key_value_map.h"

#include <utility>
#include <vector>

#include "platform/files/paths.h"
#include "platform/ini/ini_file.h"

namespace Orvane::Utilities {
namespace {

// Room for any value of a small file; a larger file gets room for its whole size.
constexpr std::uint32_t kSmallFileBuffer = 4097;
constexpr std::uint64_t kSmallFileLimit = 4096;
// A profile file is small; a buffer for anything larger than this would only serve a file
// that is not a profile file at all, so the read is cut there instead.
constexpr std::uint64_t kLargestBuffer = 64u * 1024u * 1024u;

}  // namespace

LegacyKeyValueMap::LegacyKeyValueMap(std::string path) : path_(std::move(path)) {}

bool LegacyKeyValueMap::GetValue(const char* section, const char* key, std::string& value) {
    value.clear();
    std::vector<char> buffer(ReadBufferSize(), '\0');
    const std::uint32_t count = nvse::platform::IniGetString(
        section, key, "", buffer.data(), static_cast<std::uint32_t>(buffer.size()), path_.c_str());
    if (count == 0 || count >= buffer.size()) {
        return false;
    }
    value.assign(buffer.data(), count);
    return true;
}

std::int32_t LegacyKeyValueMap::SetValue(const char* section, const char* key, const char* value) {
    // A failed write is reported, so that the caller does not believe a value was kept.
    return nvse::platform::IniWriteString(section, key, value, path_.c_str()) ? 0 : -1;
}

std::uint32_t LegacyKeyValueMap::ReadBufferSize() const {
    const auto size = nvse::platform::FileSize(path_);
    if (!size || *size <= kSmallFileLimit) {
        return kSmallFileBuffer;
    }
    return static_cast<std::uint32_t>((*size < kLargestBuffer ? *size : kLargestBuffer) + 1);
}

}  // namespace Orvane::Utilities
