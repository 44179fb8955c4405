/*
 * Reads a process from outside. ProcessMaps parses a maps file into Mapping entries, and
 * FindMapping searches them by address, relying on their being ordered by start as the kernel
 * lists them. MemoryReader copies memory with process_vm_readv and can fill unreadable pages with
 * zeros. Two helpers append a whole file to a pmr vector and build /proc paths in a caller's
 * buffer.
 */
#include "platform/dump/process_memory.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace nvse::platform {
namespace {

constexpr std::uint64_t kPageSize = 4096;

}  // namespace

bool ProcessMaps::Load(const char* mapsPath) {
    text_.clear();
    mappings_.clear();
    // The maps text is capped at 256 MiB, and lines that fail to parse are skipped rather than
    // failing the load.
    if (!AppendFileContents(mapsPath, &text_, std::size_t{256} << 20)) {
        return false;
    }
    std::string_view rest(text_.data(), text_.size());
    // Reserving one slot per newline plus one keeps push_back from reallocating.
    mappings_.reserve(static_cast<std::size_t>(std::count(rest.begin(), rest.end(), '\n')) + 1);
    while (!rest.empty()) {
        const std::size_t newline = rest.find('\n');
        const std::string_view line = rest.substr(0, newline);
        rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
        Mapping mapping;
        if (ParseMapsEntry(line, &mapping)) {
            mappings_.push_back(mapping);
        }
    }
    return true;
}

const Mapping* FindMapping(std::span<const Mapping> mappings, std::uint64_t address) {
    // upper_bound finds the first mapping that starts after address, so the one before it is the
    // only candidate. For example, with [0x1000,0x2000) and [0x3000,0x4000), address 0x2800 picks
    // the first, and its end rules it out.
    auto after = std::upper_bound(
        mappings.begin(), mappings.end(), address,
        [](std::uint64_t value, const Mapping& mapping) { return value < mapping.start; });
    if (after == mappings.begin()) {
        return nullptr;
    }
    const Mapping& candidate = *(after - 1);
    return address < candidate.end ? &candidate : nullptr;
}

const Mapping* ProcessMaps::Find(std::uint64_t address) const {
    return FindMapping(mappings_, address);
}

std::size_t MemoryReader::Read(std::uint64_t address, void* buffer, std::size_t size) const {
    std::size_t done = 0;
    while (done < size) {
        struct iovec local = {static_cast<char*>(buffer) + done, size - done};
        struct iovec remote = {reinterpret_cast<void*>(address + done), size - done};
        // A partial copy resumes at the next byte; a zero or error result stops, leaving done as
        // the count of leading readable bytes.
        const ssize_t copied = process_vm_readv(pid_, &local, 1, &remote, 1, 0);
        if (copied < 0 && errno == EINTR) {
            continue;
        }
        if (copied <= 0) {
            break;
        }
        done += static_cast<std::size_t>(copied);
    }
    return done;
}

std::size_t MemoryReader::ReadFilling(std::uint64_t address, void* buffer, std::size_t size) const {
    auto* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    std::size_t readable = 0;
    while (done < size) {
        const std::size_t copied = Read(address + done, bytes + done, size - done);
        done += copied;
        readable += copied;
        if (done >= size) {
            break;
        }
        // Skip the page that failed.
        const std::uint64_t failed = address + done;
        // Rounds up to the next page boundary. Failed address 0x1234 gives 0x2000, so 0xdcc bytes
        // are zeroed and reading resumes there; an address already on a boundary skips the whole
        // page.
        const std::uint64_t nextPage = (failed | (kPageSize - 1)) + 1;
        const std::size_t gap =
            static_cast<std::size_t>(std::min<std::uint64_t>(nextPage - failed, size - done));
        std::memset(bytes + done, 0, gap);
        done += gap;
    }
    // Returns only the bytes really read, so a range that was wholly zeroed shows as 0.
    return readable;
}

bool AppendFileContents(const char* path, std::pmr::vector<char>* out, std::size_t limit) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    constexpr std::size_t kChunk = 16384;
    std::size_t total = 0;
    while (total < limit) {
        const std::size_t before = out->size();
        out->resize(before + kChunk);
        // The buffer grows by a whole chunk and then shrinks to what was read. End of file or an
        // error ends the loop, but the function still reports success.
        const ssize_t got = read(fd, out->data() + before, std::min(kChunk, limit - total));
        if (got < 0 && errno == EINTR) {
            out->resize(before);
            continue;
        }
        out->resize(before + static_cast<std::size_t>(got > 0 ? got : 0));
        if (got <= 0) {
            break;
        }
        total += static_cast<std::size_t>(got);
    }
    close(fd);
    return true;
}

void FormatWithNumber(char* buffer, std::size_t size, const char* prefix, std::uint64_t number,
                      const char* suffix) {
    if (size == 0) {
        return;
    }
    char digits[24];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0);
    std::size_t at = 0;
    auto put = [&](char c) {
        // Characters past size - 1 are dropped, keeping room for the terminator.
        if (at + 1 < size) {
            buffer[at++] = c;
        }
    };
    for (const char* p = prefix; *p != '\0'; ++p) {
        put(*p);
    }
    while (count > 0) {
        put(digits[--count]);
    }
    for (const char* p = suffix; *p != '\0'; ++p) {
        put(*p);
    }
    buffer[at] = '\0';
}

}  // namespace nvse::platform
