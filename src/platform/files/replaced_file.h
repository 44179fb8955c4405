// A file that is only ever replaced whole: readers see the old bytes or the new bytes, never a
// mix, and a crash while writing leaves the old file as it was.
#ifndef NVSE_PLATFORM_FILES_REPLACED_FILE_H_
#define NVSE_PLATFORM_FILES_REPLACED_FILE_H_

#include <span>
#include <string>
#include <string_view>

#include "platform/files/file_identity.h"

namespace nvse::platform {

// Reads the whole regular file at path without following a link. *identity describes the file
// the bytes came from. False (reason in *why) for a missing file, a link, anything but a
// regular file, a file larger than maxSize, or a read error.
bool ReadRegularFile(const std::string& path, std::size_t maxSize, std::string* bytes,
                     FileIdentity* identity, std::string* why = nullptr);

// Writes bytes to a new file (0600) in path's folder, flushes it to disk and renames it over
// path. With flushFolder the folder is flushed too, so that the rename itself outlives a power
// loss (without it, a power loss may bring back the previous file, whole). *identity describes
// the new file. False (reason in *why) when any step fails; path is then untouched and no
// temporary file is left.
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes, bool flushFolder,
                           FileIdentity* identity, std::string* why = nullptr);
// The same for bytes given in pieces, written one after the other.
bool ReplaceFileAtomically(const std::string& path, std::span<const std::string_view> pieces,
                           bool flushFolder, FileIdentity* identity, std::string* why = nullptr);

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_FILES_REPLACED_FILE_H_
