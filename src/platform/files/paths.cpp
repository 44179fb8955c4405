// Folders and files of the host process and of the user.
#include "platform/files/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <mutex>
#include <vector>

namespace nvse::platform {
namespace {

// An environment variable that holds an absolute path, without trailing "/"; empty otherwise
// (a relative value is ignored, as the XDG base directory rules ask).
std::string AbsoluteFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') {
        return {};
    }
    std::string path(value);
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

std::string HomeFolder() {
    std::string home = AbsoluteFromEnvironment("HOME");
    if (!home.empty()) {
        return home;
    }
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') {
        return {};
    }
    return found->pw_dir;
}

std::string PrivateTempPath() {
    const std::string runtime = AbsoluteFromEnvironment("XDG_RUNTIME_DIR");
    if (!runtime.empty()) {
        return runtime + "/NVSendError20";
    }
    std::string temp = AbsoluteFromEnvironment("TMPDIR");
    if (temp.empty()) {
        temp = "/tmp";
    }
    return temp + "/NVSendError20-" + std::to_string(::geteuid());
}

void Explain(std::string* why, const std::string& text) {
    if (why != nullptr) {
        *why = text;
    }
}

// The length of the executable's link text without the mark the kernel adds to the link of an
// executable removed or replaced since it started (a package upgrade): the path it had.
std::size_t WithoutRemovedMark(const char* link, std::size_t length) {
    constexpr char kRemoved[] = " (deleted)";
    constexpr std::size_t kRemovedLength = sizeof kRemoved - 1;
    if (length > kRemovedLength &&
        std::memcmp(link + length - kRemovedLength, kRemoved, kRemovedLength) == 0) {
        return length - kRemovedLength;
    }
    return length;
}

}  // namespace

void ReadHostExecutablePath(char* buffer, std::size_t capacity) {
    if (capacity == 0) {
        return;
    }
    const ssize_t length = ::readlink("/proc/self/exe", buffer, capacity);
    const bool fits = length > 0 && static_cast<std::size_t>(length) < capacity;
    buffer[fits ? WithoutRemovedMark(buffer, static_cast<std::size_t>(length)) : 0] = '\0';
}

namespace {

// The kernel gives no link of /proc longer than a path can be.
std::string ReadExecutableLink() {
    char buffer[PATH_MAX];
    ReadHostExecutablePath(buffer, sizeof buffer);
    return buffer;
}

}  // namespace

// A process's executable does not change while it runs: the link (a path lookup in /proc each
// time) is read once, and again only while that has failed.
std::string HostExecutablePath() {
    static const std::string path = ReadExecutableLink();
    return path.empty() ? ReadExecutableLink() : path;
}

namespace {

std::string& PrivateTempSubfolder() {
    static std::string name;
    return name;
}

// The working folder of the send that runs now, if any.
struct SendWorkFolder {
    bool active = false;
    std::string folder;  // ending in "/"; empty: none could be made
    std::string whyNone;
};

std::mutex& SendWorkFolderMutex() {
    static std::mutex mutex;
    return mutex;
}

SendWorkFolder& SendWorkFolderState() {
    static SendWorkFolder state;
    return state;
}

SendWorkFolder CurrentSendWorkFolder() {
    const std::lock_guard<std::mutex> lock(SendWorkFolderMutex());
    return SendWorkFolderState();
}

// The folder holds report files with fixed names, so it must be ours alone: an existing one
// is used only when it is a real directory (not a link), owned by us and closed to others.
std::string CheckedPrivateFolder(const std::string& path, std::string* why) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        Explain(why, "cannot create the temporary folder " + path + ": " + std::strerror(errno));
        return {};
    }
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        Explain(why, "cannot inspect the temporary folder " + path + ": " + std::strerror(errno));
        return {};
    }
    if (S_ISLNK(info.st_mode)) {
        Explain(why, "the temporary folder " + path + " is a symbolic link");
        return {};
    }
    if (!S_ISDIR(info.st_mode)) {
        Explain(why, "the temporary folder " + path + " is not a directory");
        return {};
    }
    if (info.st_uid != ::geteuid()) {
        Explain(why, "the temporary folder " + path + " belongs to another user (uid " +
                         std::to_string(info.st_uid) + ")");
        return {};
    }
    if ((info.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof(mode), "%04o", static_cast<unsigned>(info.st_mode & 07777));
        Explain(why,
                "the temporary folder " + path + " is open to other users (mode " + mode + ")");
        return {};
    }
    return path + "/";
}

}  // namespace

std::string SharedPrivateTempFolder(std::string* why) {
    const std::string base = CheckedPrivateFolder(PrivateTempPath(), why);
    if (base.empty() || PrivateTempSubfolder().empty()) {
        return base;
    }
    return CheckedPrivateFolder(base + PrivateTempSubfolder(), why);
}

std::string PrivateTempFolder(std::string* why) {
    const SendWorkFolder work = CurrentSendWorkFolder();
    if (!work.active) {
        return SharedPrivateTempFolder(why);
    }
    if (work.folder.empty()) {
        Explain(why, work.whyNone);
        return {};
    }
    std::string folder = work.folder;
    folder.pop_back();
    return CheckedPrivateFolder(folder, why);
}

void UseSendWorkFolder(bool active, const std::string& folder, const std::string& whyNone) {
    const std::lock_guard<std::mutex> lock(SendWorkFolderMutex());
    SendWorkFolderState() = SendWorkFolder{active, folder, whyNone};
}

void UsePrivateTempSubfolder(const std::string& name) {
    PrivateTempSubfolder() = name;
}

bool UsesPrivateTempSubfolder() {
    return !PrivateTempSubfolder().empty();
}

std::string UserStateFolder() {
    const std::string state = AbsoluteFromEnvironment("XDG_STATE_HOME");
    if (!state.empty()) {
        return state;
    }
    const std::string home = HomeFolder();
    if (home.empty()) {
        return {};
    }
    return (home == "/" ? std::string() : home) + "/.local/state";
}

std::string CurrentDirectory() {
    std::vector<char> buffer(256);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
            return buffer.data();
        }
        if (errno != ERANGE) {
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool PathExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool MakeDirectory(const std::string& path, unsigned mode) {
    if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0) {
        return true;
    }
    return errno == EEXIST && IsDirectory(path);
}

bool RemoveFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

std::optional<std::uint64_t> FileSize(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(info.st_size);
}

}  // namespace nvse::platform
