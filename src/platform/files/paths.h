// Folders and files of the host process and of the user.
#ifndef NVSE_PLATFORM_FILES_PATHS_H_
#define NVSE_PLATFORM_FILES_PATHS_H_

#include <cstdint>
#include <optional>
#include <string>

namespace nvse::platform {

// Full path of the host's main executable (/proc/self/exe); empty when it cannot be read. An
// executable removed or replaced since it started (a package upgrade) is named by the path it
// had.
std::string HostExecutablePath();

// The same into buffer, ending in a null, without allocating (a crash handler may call it);
// an empty text when it cannot be read or does not fit.
void ReadHostExecutablePath(char* buffer, std::size_t capacity);

// The private per-user temporary folder, ending in "/": $XDG_RUNTIME_DIR/NVSendError20/ when
// that variable is set, else ${TMPDIR:-/tmp}/NVSendError20-<uid>/. Created 0700 when missing.
// Refused (empty result, reason in *why) when it is a link, not a directory, not owned by the
// user, or open to others.
std::string PrivateTempFolder(std::string* why = nullptr);

// From now on PrivateTempFolder() is the folder name inside it (made and checked the same way):
// a process that makes reports for another one keeps its files apart. Empty: the folder itself.
void UsePrivateTempSubfolder(const std::string& name);
// Whether such a folder is in use.
bool UsesPrivateTempSubfolder();

// While a send runs, PrivateTempFolder() is the send's own working folder (see work_folder.h):
// folder, or, when it is empty, no folder at all for the reason whyNone. An inactive call
// restores the per-user folder.
void UseSendWorkFolder(bool active, const std::string& folder = "",
                       const std::string& whyNone = "");

// The per-user folder (with the subfolder of UsePrivateTempSubfolder), never a send's working
// folder: the place for what outlives a send.
std::string SharedPrivateTempFolder(std::string* why = nullptr);

// $XDG_STATE_HOME, or ~/.local/state, without a trailing "/"; empty when neither is known.
std::string UserStateFolder();

// The process's current directory; empty when it cannot be read.
std::string CurrentDirectory();

bool PathExists(const std::string& path);
bool IsDirectory(const std::string& path);
// Creates one directory level with the given mode; true when it exists afterwards.
bool MakeDirectory(const std::string& path, unsigned mode = 0700);
// Removes a file (never follows a link); true when it is gone.
bool RemoveFile(const std::string& path);
std::optional<std::uint64_t> FileSize(const std::string& path);

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_FILES_PATHS_H_
