// Whether a block of this process's memory can be written, from /proc/self/maps.
//
// The check reads the map with plain system calls and a buffer on the stack (no heap), so it
// can also be used while the process is in a bad state.
#include "platform/system/memory_probe.h"

#include "platform/modules/maps_entry.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>

namespace nvse::platform {
namespace {

// Reads /proc/self/maps one line at a time; only the first bytes of a line (the address range
// and the permissions) are kept.
class MapsReader {
  public:
    MapsReader() {
        do {
            fd_ = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
        } while (fd_ < 0 && errno == EINTR);
    }
    ~MapsReader() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    MapsReader(const MapsReader&) = delete;
    MapsReader& operator=(const MapsReader&) = delete;

    bool IsOpen() const { return fd_ >= 0; }

    // The start of the next line (at most kKeep bytes, NUL-terminated); false at the end.
    bool NextLine(char* line) {
        std::size_t kept = 0;
        bool any = false;
        for (;;) {
            if (pos_ == end_ && !Fill()) {
                line[kept] = '\0';
                return any;
            }
            any = true;
            const char c = chunk_[pos_++];
            if (c == '\n') {
                line[kept] = '\0';
                return true;
            }
            if (kept < kKeep) {
                line[kept++] = c;
            }
        }
    }

    static constexpr std::size_t kKeep = 80;

  private:
    bool Fill() {
        ssize_t got = 0;
        do {
            got = ::read(fd_, chunk_, sizeof(chunk_));
        } while (got < 0 && errno == EINTR);
        if (got <= 0) {
            return false;
        }
        pos_ = 0;
        end_ = static_cast<std::size_t>(got);
        return true;
    }

    int fd_ = -1;
    char chunk_[4096];
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
};

}  // namespace

bool IsWritableBlock(const void* address, std::size_t size) {
    if (address == nullptr) {
        return false;
    }
    const auto begin = reinterpret_cast<std::uintptr_t>(address);
    if (size > UINTPTR_MAX - begin) {
        return false;
    }
    const std::uintptr_t last = begin + size;
    MapsReader maps;
    if (!maps.IsOpen()) {
        return false;
    }
    // The mappings come in address order; the block must be covered without a gap.
    std::uintptr_t covered = begin;
    char line[MapsReader::kKeep + 1];
    while (maps.NextLine(line)) {
        MapsEntry mapping;
        if (!ParseMapsEntry(line, &mapping) || mapping.end <= covered) {
            continue;
        }
        if (mapping.start > covered || !mapping.writable) {
            return false;
        }
        covered = mapping.end;
        if (covered >= last) {
            return true;
        }
    }
    return false;
}

}  // namespace nvse::platform
