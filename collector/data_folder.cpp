/*
 * Lays out the data folder and writes payloads. Prepare normalises the root and makes it and
 * payloads/ as private folders. PayloadFile goes through Create, Append and Finish, then Commit
 * renames the closed temporary file onto its final name. A file that is never committed is deleted
 * by the destructor.
 */
#include "data_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace nvse::collector {
namespace {

bool EnsureFolder(const std::string& path, std::string& reason) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        reason = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    // lstat does not follow links, so a symbolic link is refused even when it points to a folder;
    // a folder that already exists keeps its mode.
    if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        reason = path + " is not a folder";
        return false;
    }
    return true;
}

std::string RandomSuffix() {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::string suffix;
    for (int i = 0; i < 12; ++i) {
        suffix.push_back(kAlphabet[device() % (sizeof(kAlphabet) - 1)]);
    }
    return suffix;
}

}  // namespace

bool DataFolder::Prepare(const std::string& folder, std::string& reason) {
    root_ = folder;
    // Trailing slashes are dropped but "/" alone stays, so "data//" becomes "data".
    while (root_.size() > 1 && root_.back() == '/') {
        root_.pop_back();
    }
    payloads_ = root_ + "/payloads";
    return EnsureFolder(root_, reason) && EnsureFolder(payloads_, reason);
}

std::string DataFolder::PayloadPath(std::int64_t reportId) const {
    return payloads_ + "/" + std::to_string(reportId) + ".zip";
}

PayloadFile::~PayloadFile() {
    if (!path_.empty()) {
        unlink(path_.c_str());
    }
}

bool PayloadFile::Create(const std::string& folder, std::int64_t reportId) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = folder + "/" + std::to_string(reportId) + ".zip.part-" + RandomSuffix();
        // O_EXCL and O_NOFOLLOW never open an existing file or link. A name clash retries with a
        // new suffix up to 100 times, and any other error fails at once.
        const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            S_IRUSR | S_IWUSR);
        if (fd >= 0) {
            fd_.Reset(fd);
            path_ = std::move(candidate);
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

bool PayloadFile::Append(const char* bytes, std::size_t count) {
    return nvse::common::WriteAll(fd_.Get(), bytes, count);
}

bool PayloadFile::Finish() {
    return fd_.Close();
}

bool PayloadFile::Commit(const std::string& finalPath) {
    // Finish must have closed the file first. If the rename fails, path_ is kept and the
    // destructor still deletes the part file.
    if (fd_.IsValid() || path_.empty() || rename(path_.c_str(), finalPath.c_str()) != 0) {
        return false;
    }
    path_.clear();
    return true;
}

}  // namespace nvse::collector
