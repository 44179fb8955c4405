// The text the details dialog shows for a report file: its bytes read in blocks of 1024, each
// byte that is not printable ASCII (0x20..0x7E) shown as ".", stopping at the end of the file or
// after the first block that takes the preview past 32768 characters. A file that cannot be
// opened gives an empty preview.
#ifndef NVSE_DIALOGS_FILE_PREVIEW_H_
#define NVSE_DIALOGS_FILE_PREVIEW_H_

#include <cstddef>
#include <string>

namespace nvse::dialogs {

inline constexpr std::size_t kPreviewBlockBytes = 1024;
inline constexpr std::size_t kPreviewSoftLimit = 32768;

std::string BuildFilePreview(const std::string& path);

}  // namespace nvse::dialogs

#endif  // NVSE_DIALOGS_FILE_PREVIEW_H_
