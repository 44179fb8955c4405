// Files written by the library for itself: mode 0600 and never through a symbolic link, so
// that fixed file names in a shared folder cannot be redirected by another user.
#include "platform/files/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "common/unique_fd.h"

namespace nvse::platform {
namespace {

constexpr mode_t kPrivateMode = 0600;

void SetReason(std::string* why, const std::string& what, const std::string& path, int error) {
    if (why != nullptr) {
        *why = what + " " + path + ": " + std::strerror(error);
    }
}

// Opens without following a link at path; O_NONBLOCK keeps a FIFO planted there from
// blocking the open. Anything but a regular file is refused (errno EINVAL).
int OpenNoFollow(const std::string& path, int flags) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, kPrivateMode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// Removes a regular file at path so that the next write creates a new one. Replacing a file by
// truncating it would make ext4 flush the new data to disk when it is closed (its protection
// for programs that rewrite files in place), which costs milliseconds per report file. A link
// or anything else at path is left alone; the exclusive create then refuses it.
void RemoveEarlierFile(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        ::unlink(path.c_str());
    }
}

}  // namespace

bool WritePrivateFile(const std::string& path, std::string_view bytes, std::string* why) {
    RemoveEarlierFile(path);
    common::UniqueFd fd(OpenNoFollow(path, O_WRONLY | O_CREAT | O_EXCL));
    if (fd.Get() < 0) {
        const int error = errno;
        const bool link = error == ELOOP || error == EEXIST;
        SetReason(why, link ? "refusing to write through a link at" : "cannot open", path, error);
        return false;
    }
    if (!common::WriteAll(fd.Get(), bytes.data(), bytes.size())) {
        SetReason(why, "cannot write", path, errno);
        return false;
    }
    if (!fd.Close()) {
        SetReason(why, "cannot finish writing", path, errno);
        return false;
    }
    return true;
}

AppendOnlyFile::~AppendOnlyFile() {
    Close();
}

bool AppendOnlyFile::Open(const std::string& path) {
    Close();
    fd_ = OpenNoFollow(path, O_WRONLY | O_APPEND | O_CREAT);
    return fd_ >= 0;
}

bool AppendOnlyFile::Append(std::string_view bytes) {
    if (fd_ < 0) {
        return false;
    }
    return common::WriteAll(fd_, bytes.data(), bytes.size());
}

void AppendOnlyFile::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace nvse::platform
