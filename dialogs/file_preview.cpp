/*
 * Turns a report file into displayable text by reading regular files in fixed blocks and mapping
 * each byte to itself or a dot.
 */
#include "file_preview.h"

#include <filesystem>
#include <fstream>

namespace nvse::dialogs {

namespace {

char Shown(char byte) {
    const auto value = static_cast<unsigned char>(byte);
    return value >= 0x20 && value <= 0x7e ? byte : '.';
}

}  // namespace

std::string BuildFilePreview(const std::string& path) {
    std::string preview;
    std::error_code error;
    // Only regular files: a pipe or a device could block or never end.
    if (path.empty() || !std::filesystem::is_regular_file(path, error)) {
        return preview;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return preview;
    }
    char block[kPreviewBlockBytes];
    // The limit is checked only between blocks, so the preview can pass it by one block: after 32
    // blocks the size is 32768, which still passes, and the 33rd block stops it at 33792.
    while (preview.size() <= kPreviewSoftLimit) {
        file.read(block, sizeof block);
        const auto got = static_cast<std::size_t>(file.gcount());
        for (std::size_t i = 0; i < got; ++i) {
            preview += Shown(block[i]);
        }
        // A short read means end of file or a read error; either one ends the preview.
        if (got < sizeof block) {
            break;
        }
    }
    return preview;
}

}  // namespace nvse::dialogs
