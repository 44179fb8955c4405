// The working folder of one send (see work_folder.h).
#include "platform/files/work_folder.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/files/paths.h"

namespace nvse::platform {
namespace {

// sizeof(kPrefix) - 1 is its length without the terminator (5), used to skip it when parsing a
// name.
constexpr char kPrefix[] = "send-";
constexpr auto kOwnerlessAge = std::chrono::hours(24);

// When the process started, in clock ticks after boot (field 22 of /proc/<pid>/stat): with
// the process number it names one process, also after the number has been given out again.
std::optional<std::uint64_t> ProcessStartTicks(long pid) {
    // No /proc entry, which means no such process, gives nullopt.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) {
        return std::nullopt;
    }
    // The program name (field 2) may hold blanks and parentheses: fields are counted after
    // its last ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    // Counting starts at 3 with the first token after ')'. A non-numeric field 22 yields 0 from
    // strtoull, which reads as "start unknown".
    for (int index = 3; index <= 22 && fields >> field; ++index) {
        if (index == 22) {
            return std::strtoull(field.c_str(), nullptr, 10);
        }
    }
    return std::nullopt;
}

// A startTicks of 0 means the start was unknown when the folder was made.
struct Owner {
    long pid = 0;
    std::uint64_t startTicks = 0;
};

// "send-<pid>-<start>-XXXXXX" names its owner.
std::optional<Owner> OwnerOf(const std::string& name) {
    if (name.rfind(kPrefix, 0) != 0) {
        return std::nullopt;
    }
    const char* text = name.c_str() + sizeof(kPrefix) - 1;
    char* end = nullptr;
    // errno is cleared so that an out-of-range value (ERANGE) is caught; the second check relies
    // on errno still being 0 after the first passed.
    errno = 0;
    Owner owner;
    owner.pid = std::strtol(text, &end, 10);
    // "send-1234-5678-Ab12Cd" gives pid 1234 and start 5678; "send-x" gives nullopt and falls to
    // the age rule.
    if (errno != 0 || end == text || *end != '-' || owner.pid <= 0) {
        return std::nullopt;
    }
    text = end + 1;
    owner.startTicks = std::strtoull(text, &end, 10);
    if (errno != 0 || end == text || *end != '-') {
        return std::nullopt;
    }
    return owner;
}

bool OwnerIsGone(const Owner& owner) {
    // kill with signal 0 only tests existence. EPERM means the process lives under another user,
    // so only ESRCH counts as gone.
    if (owner.startTicks == 0) {
        // Its start was not known when it was made: only its number is left to ask about.
        return ::kill(static_cast<pid_t>(owner.pid), 0) != 0 && errno == ESRCH;
    }
    const std::optional<std::uint64_t> start = ProcessStartTicks(owner.pid);
    // Gone when the /proc entry is missing or a different process now holds the number.
    return !start || *start != owner.startTicks;
}

bool IsOlderThan(const std::filesystem::path& path, std::chrono::hours age) {
    struct stat info {};
    // lstat looks at the entry itself. A failed lstat counts as not old, so the folder stays.
    if (::lstat(path.c_str(), &info) != 0) {
        return false;
    }
    const auto changed = std::chrono::system_clock::from_time_t(info.st_mtime);
    return std::chrono::system_clock::now() - changed > age;
}

void RemoveTree(const std::string& path) {
    // Errors are ignored: whatever cannot be removed stays until a later call.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);  // links are removed, never followed
}

std::string NewWorkFolder(const std::string& parent, std::string* why) {
    const long pid = static_cast<long>(::getpid());
    // An unknown start is written as 0, so OwnerIsGone later falls back to asking about the
    // process number alone.
    const std::optional<std::uint64_t> start = ProcessStartTicks(pid);
    std::string pattern = parent + kPrefix + std::to_string(pid) + "-" +
                          std::to_string(start.value_or(0)) + "-XXXXXX";
    // mkdtemp creates the folder with mode 0700 and a unique suffix, e.g. parent +
    // "send-4242-987654-Ab12Cd".
    if (::mkdtemp(pattern.data()) == nullptr) {
        *why = "cannot create a working folder in " + parent + ": " + std::strerror(errno);
        return {};
    }
    return pattern + "/";
}

}  // namespace

void RemoveAbandonedWorkFolders(const std::string& parent) {
    std::error_code error;
    std::vector<std::filesystem::path> abandoned;
    // Iteration stops at the first error. Folders are only collected here and removed after the
    // loop, so the directory is not changed while it is being read.
    for (auto it = std::filesystem::directory_iterator(parent, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        // The link test comes first, so a link to a directory is never taken for a working folder.
        if (name.rfind(kPrefix, 0) != 0 || it->is_symlink(error) || !it->is_directory(error)) {
            continue;
        }
        const std::optional<Owner> owner = OwnerOf(name);
        // A folder with a readable owner is judged by that owner alone, whatever its age; only
        // unreadable names fall back to the age limit.
        if (owner ? OwnerIsGone(*owner) : IsOlderThan(it->path(), kOwnerlessAge)) {
            abandoned.push_back(it->path());
        }
    }
    for (const auto& path : abandoned) {
        RemoveTree(path.string());
    }
}

// "/t/u/send-1-2-Ab/r.txt" with a per-user folder of "/t/u/": fileStart is the last '/', the
// folder is "send-1-2-Ab" and the part before it is "/t/u/". A path with no '/' before its last
// one gives false.
bool IsInAWorkFolder(const std::string& path) {
    const auto fileStart = path.rfind('/');
    if (fileStart == std::string::npos || fileStart == 0) {
        return false;
    }
    const auto folderStart = path.rfind('/', fileStart - 1);
    if (folderStart == std::string::npos) {
        return false;
    }
    const std::string folder = path.substr(folderStart + 1, fileStart - folderStart - 1);
    return folder.rfind(kPrefix, 0) == 0 &&
           path.substr(0, folderStart + 1) == SharedPrivateTempFolder();
}

WorkFolder::WorkFolder() {
    // active_ stays false here, so the destructor neither restores nor removes anything.
    if (UsesPrivateTempSubfolder()) {
        return;
    }
    // Set before any attempt, so the destructor restores PrivateTempFolder() even when no folder
    // could be made.
    active_ = true;
    std::string why;
    const std::string parent = PrivateTempFolder(&why);
    if (!parent.empty()) {
        RemoveAbandonedWorkFolders(parent);
        path_ = NewWorkFolder(parent, &why);
    }
    // Called even with an empty path_, so PrivateTempFolder() answers empty with why as the reason
    // instead of falling back to the per-user folder.
    UseSendWorkFolder(true, path_, why);
}

WorkFolder::~WorkFolder() {
    if (!active_) {
        return;
    }
    // The per-user folder is restored before the working folder is removed.
    UseSendWorkFolder(false);
    if (!path_.empty()) {
        RemoveTree(path_);
    }
}

}  // namespace nvse::platform
