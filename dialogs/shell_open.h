// Opening a web address or a document with the program the user chose for it.
//
// The desktop's opener (xdg-open) is asked first. When that fails, or for verb 5, the command
// registered for the document class is started instead: the class is a MIME type found from
// the target's extension in the shared MIME database, its default application comes from
// `xdg-mime query default`, and that application's desktop entry gives the command (its Exec
// line). Every program is started with an argument list, never through a shell; the target is
// always one argument of its own.
#ifndef NVSE_DIALOGS_SHELL_OPEN_H_
#define NVSE_DIALOGS_SHELL_OPEN_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nvse::dialogs {

// Verb numbers: 0 "open", 1 "edit", 2 "explore", 3 "find", 4 "print", 5 "unknown" (use the
// registered command only).
inline constexpr std::uint16_t kShellVerbOpen = 0;
inline constexpr std::uint16_t kShellVerbRegisteredOnly = 5;

// Opens target; true on success. With useOwnExtension the document class comes from the
// target's own extension, otherwise from ".htm" (a web page).
bool OpenDocument(const std::string& target, std::uint16_t verb, bool useOwnExtension);

// Asks the desktop's opener alone (no fallback); true when it took the target.
bool OpenWithDesktopOpener(const std::string& target);

// The steps of the fallback, one by one.

// ".htm", or with useOwnExtension the file name's text from its first dot to the end (empty
// when the name has no dot).
std::string DocumentClassExtension(std::string_view target, bool useOwnExtension);
// The MIME type whose glob is exactly "*" + extension (case-insensitive unless the glob says
// otherwise) in the shared MIME database of $XDG_DATA_HOME and $XDG_DATA_DIRS; the heaviest
// glob wins. Empty when there is none.
std::string MimeTypeForExtension(std::string_view extension);
// The desktop entry id (e.g. "firefox-esr.desktop") of the default application for the MIME
// type, as `xdg-mime query default` tells it; empty when there is none.
std::string DefaultApplicationFor(const std::string& mimeType);
// The file of a desktop entry id under applications/ of $XDG_DATA_HOME, then $XDG_DATA_DIRS;
// empty when none exists.
std::string FindDesktopEntry(const std::string& desktopId);
// The Exec value of the entry's [Desktop Entry] group, its string escapes resolved.
std::optional<std::string> ReadDesktopExec(const std::string& desktopEntryPath);
// The argument list that opens target with an Exec command line: the line is cut at the first
// %u, %U, %f or %F (at the opening quote when the placeholder stands in double quotes), split
// into arguments by the desktop entry quoting rules, other field codes are dropped ("%%" is a
// "%"), and the target is appended as one argument. Empty when no program is left.
std::vector<std::string> CommandForTarget(std::string_view exec, const std::string& target);

// Starts a program with an argument list, detached from this process: its standard input and
// output are /dev/null, it inherits no other descriptor, and nothing is left for this process
// to reap. The program is looked up in $PATH when its name has no "/".
struct DetachedStart {
    bool started = false;  // the program was executed
    bool exited = false;   // it ended within the wait given
    int exitCode = -1;     // its exit code when it ended (128 + signal when killed)
};
DetachedStart StartDetached(const std::vector<std::string>& argv, int waitForExitMs = 0);

// The full path of a program name as $PATH finds it (a name with "/" is taken as it is);
// empty when not found.
std::string FindProgram(const std::string& name);

}  // namespace nvse::dialogs

#endif  // NVSE_DIALOGS_SHELL_OPEN_H_
