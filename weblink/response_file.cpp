/*
 * Creates, fills and finally hands over or deletes one response body file. Create must come first,
 * Append then writes through the descriptor up to a limit, and Keep or Discard ends the file's
 * life. The destructor discards whatever was not kept.
 */
#include "response_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

namespace nvse::weblink {
namespace {

constexpr int kAttempts = 100;
constexpr std::size_t kSuffixLength = 12;

// Twelve characters from the 62-letter alphabet, one per random byte. Empty when getrandom fails
// or returns fewer bytes, which Create treats as a failure.
std::string RandomSuffix() {
    static constexpr char kAlphabet[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::array<unsigned char, kSuffixLength> bytes{};
    if (getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        return {};
    }
    std::string suffix;
    for (const auto byte : bytes) {
        suffix.push_back(kAlphabet[byte % (sizeof(kAlphabet) - 1)]);
    }
    return suffix;
}

// An empty folder gives "/".
std::string FolderPrefix(const std::string& folder) {
    if (!folder.empty() && folder.back() == '/') {
        return folder;
    }
    return folder + "/";
}

}  // namespace

ResponseFile::~ResponseFile() {
    Discard();
}

bool ResponseFile::Create(const std::string& folder) {
    Discard();
    const auto prefix = FolderPrefix(folder) + "WLResponse-";
    // O_EXCL makes a name clash fail with EEXIST, which is retried with a new suffix up to 100
    // times; any other error ends the attempt at once.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const auto suffix = RandomSuffix();
        if (suffix.empty()) {
            return false;
        }
        auto candidate = prefix + suffix;
        const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            S_IRUSR | S_IWUSR);
        if (fd >= 0) {
            fd_ = fd;
            path_ = std::move(candidate);
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

bool ResponseFile::Append(const char* bytes, std::size_t count, std::uint64_t limit) {
    // Example: with limit 10, written 8 and count 5, room is 2 and keep is 2, so 2 bytes are
    // written and the file is marked truncated, while the return stays true.
    const std::uint64_t room = written_ < limit ? limit - written_ : 0;
    const auto keep = static_cast<std::size_t>(std::min<std::uint64_t>(room, count));
    truncated_ = truncated_ || keep < count;
    std::size_t done = 0;
    while (done < keep) {
        const auto n = write(fd_, bytes + done, keep - done);
        // Interrupted writes are retried; a write of 0 bytes counts as a failure.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    written_ += keep;
    return true;
}

std::string ResponseFile::Keep() {
    // Without an open descriptor, ok is false as well.
    const bool ok = fd_ >= 0 && close(fd_) == 0;
    fd_ = -1;
    if (!ok) {
        Discard();
        return {};
    }
    return std::exchange(path_, std::string());
}

void ResponseFile::Discard() {
    CloseDescriptor();
    if (!path_.empty()) {
        unlink(path_.c_str());
        path_.clear();
    }
    // Resets the counters so the object can serve a new Create.
    written_ = 0;
    truncated_ = false;
}

void ResponseFile::CloseDescriptor() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

}  // namespace nvse::weblink
