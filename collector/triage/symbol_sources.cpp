/*
 * Resolves a module's image or debugging file by build ID. The local symbol folder is asked first,
 * and a debuginfod client is asked only when the folder has no match. The client exists only if
 * DEBUGINFOD_URLS is non-empty at construction. Every fetched answer, hit or miss, is cached per
 * build ID and kind for the object's lifetime.
 */
#include "symbol_sources.h"

#include <elfutils/debuginfod.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "hex_text.h"

namespace nvse::triage {
SymbolSources::SymbolSources(std::string folder) : folder_(std::move(folder)) {
    const char* urls = std::getenv("DEBUGINFOD_URLS");
    // An unset or empty variable leaves client_ null, so Fetch returns empty at once.
    if (urls != nullptr && *urls != '\0') {
        client_ = debuginfod_begin();
    }
}

SymbolSources::~SymbolSources() {
    if (client_ != nullptr) {
        debuginfod_end(client_);
    }
}

std::string SymbolSources::Image(const std::string& buildId) {
    const std::string local = folder_.FindImage(buildId);
    return !local.empty() ? local : Fetch(buildId, Kind::kImage);
}

std::string SymbolSources::Debug(const std::string& buildId) {
    const std::string local = folder_.FindDebug(buildId);
    return !local.empty() ? local : Fetch(buildId, Kind::kDebug);
}

std::string SymbolSources::Fetch(const std::string& buildId, Kind kind) {
    if (client_ == nullptr || buildId.empty()) {
        return {};
    }
    const auto key = std::make_pair(buildId, kind);
    if (const auto known = found_.find(key); known != found_.end()) {
        return known->second;
    }
    // The hex build ID becomes raw bytes, the form the debuginfod lookups take.
    const auto bits = FromHex(buildId);
    char* path = nullptr;
    const int fd =
        kind == Kind::kImage
            ? debuginfod_find_executable(client_, bits.data(), static_cast<int>(bits.size()), &path)
            : debuginfod_find_debuginfo(client_, bits.data(), static_cast<int>(bits.size()), &path);
    std::string result;
    if (fd >= 0) {
        close(fd);
        result = path != nullptr ? path : "";
    }
    std::free(path);
    found_[key] = result;  // a miss is remembered too: the server is not asked again
    return result;
}

}  // namespace nvse::triage
