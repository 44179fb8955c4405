/*
 * Reads whole regular files and replaces files whole. ReadRegularFile opens without following a
 * link and checks the fstat result for type and size before it allocates. It then reads at most
 * that many bytes and reports the identity from the same fstat. ReplaceFileAtomically writes the
 * pieces to a hidden temporary file beside the target, flushes it and renames it over the target.
 * TemporaryFile unlinks that file on every early return until Keep() is called after the rename.
 */
#include "platform/files/replaced_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "common/unique_fd.h"
#include "platform/files/file_identity_stat.h"

namespace nvse::platform {
namespace {

// Always returns false so callers can return it directly; the reason uses the given error code,
// which is not always errno (EINVAL, EFBIG).
bool Fail(std::string* why, const std::string& what, const std::string& path, int error) {
    if (why != nullptr) {
        *why = what + " " + path + ": " + std::strerror(error);
    }
    return false;
}

// "a/b.ini" gives "a", "/b.ini" gives "/", and a bare "b.ini" gives ".".
std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Empty pieces are left out, and each writev call is capped at IOV_MAX entries. A write of 0 bytes
// counts as failure so the loop cannot spin.
bool WriteAll(int fd, std::span<const std::string_view> pieces) {
    std::vector<iovec> left;
    left.reserve(pieces.size());
    for (const std::string_view piece : pieces) {
        if (!piece.empty()) {
            left.push_back(iovec{const_cast<char*>(piece.data()), piece.size()});
        }
    }
    std::size_t first = 0;
    while (first < left.size()) {
        const int count = static_cast<int>(std::min<std::size_t>(left.size() - first, IOV_MAX));
        const ssize_t written = ::writev(fd, &left[first], count);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        // Drops what was written: whole pieces, then the start of the next one.
        auto done = static_cast<std::size_t>(written);
        // Pieces of 3 and 5 bytes with 4 written: the first piece is dropped, leaving done at 1,
        // so the second starts 1 byte later with 4 left. The done > 0 test stops at the end
        // without reading past the last entry.
        while (done > 0 && done >= left[first].iov_len) {
            done -= left[first++].iov_len;
        }
        if (done > 0) {
            left[first].iov_base = static_cast<char*>(left[first].iov_base) + done;
            left[first].iov_len -= done;
        }
    }
    return true;
}

// Flushes the folder so that the rename itself survives a power loss.
void SyncFolder(const std::string& folder) {
    // A failure to open or flush the folder is not reported, because the rename has already
    // happened by then.
    common::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.IsValid()) {
        ::fsync(fd.Get());
    }
}

// Removes the temporary file unless it was handed over.
class TemporaryFile {
  public:
    explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
    ~TemporaryFile() {
        if (!kept_) {
            ::unlink(path_.c_str());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const std::string& Path() const { return path_; }
    void Keep() { kept_ = true; }

  private:
    std::string path_;
    bool kept_ = false;
};

}  // namespace

bool ReadRegularFile(const std::string& path, std::size_t maxSize, std::string* bytes,
                     FileIdentity* identity, std::string* why) {
    // O_NONBLOCK keeps a FIFO at path from blocking the open; O_NOFOLLOW makes a link at path fail
    // with ELOOP.
    common::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd.IsValid()) {
        return Fail(why, errno == ELOOP ? "refusing the link" : "cannot open", path, errno);
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) {
        return Fail(why, "cannot examine", path, errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return Fail(why, "not a regular file:", path, EINVAL);
    }
    // The limit is checked before resize, so maxSize bounds the memory taken; bytes added after
    // the fstat are never read, because the loop stops at the recorded size.
    if (static_cast<std::uint64_t>(info.st_size) > maxSize) {
        return Fail(why, "too large:", path, EFBIG);
    }
    bytes->clear();
    bytes->resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes->size()) {
        const ssize_t got = ::read(fd.Get(), bytes->data() + done, bytes->size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return Fail(why, "cannot read", path, errno);
        }
        if (got == 0) {
            break;  // shrank while reading: keep what is there
        }
        done += static_cast<std::size_t>(got);
    }
    // Trims the buffer when the file shrank; the identity then still comes from the fstat taken
    // before reading.
    bytes->resize(done);
    *identity = IdentityFromStat(info);
    return true;
}

bool ReplaceFileAtomically(const std::string& path, std::string_view bytes, bool flushFolder,
                           FileIdentity* identity, std::string* why) {
    return ReplaceFileAtomically(path, std::span<const std::string_view>(&bytes, 1), flushFolder,
                                 identity, why);
}

bool ReplaceFileAtomically(const std::string& path, std::span<const std::string_view> pieces,
                           bool flushFolder, FileIdentity* identity, std::string* why) {
    const std::string folder = FolderOf(path);
    const auto slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // "/a/conf.ini" gives "/a/.conf.ini.XXXXXX": a hidden name in the same folder, so the rename
    // never crosses a file system.
    std::string pattern = folder + "/." + name + ".XXXXXX";
    common::UniqueFd fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!fd.IsValid()) {
        return Fail(why, "cannot create a new file beside", path, errno);
    }
    // From here on, every failing return removes the temporary file.
    TemporaryFile temporary(pattern);
    // The fsync comes before the rename, so the target name never points at data that is not yet
    // on disk; the reason uses the errno of whichever step failed.
    if (::fchmod(fd.Get(), 0600) != 0 || !WriteAll(fd.Get(), pieces) || ::fsync(fd.Get()) != 0) {
        return Fail(why, "cannot write", temporary.Path(), errno);
    }
    struct stat info {};
    // Taken from the temporary file's descriptor: rename keeps the inode, so this identity
    // describes the file that ends up at path.
    if (::fstat(fd.Get(), &info) != 0) {
        return Fail(why, "cannot examine", temporary.Path(), errno);
    }
    // On failure path keeps its old file and the destructor removes the temporary one.
    if (::rename(temporary.Path().c_str(), path.c_str()) != 0) {
        return Fail(why, "cannot replace", path, errno);
    }
    // After the rename the temporary name no longer exists; unlinking it could only remove an
    // unrelated file made since under that name.
    temporary.Keep();
    if (flushFolder) {
        SyncFolder(folder);
    }
    *identity = IdentityFromStat(info);
    return true;
}

}  // namespace nvse::platform
