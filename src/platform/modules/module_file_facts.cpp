/*
 * Helpers that identify a module file beyond its addresses. ParseBuildIdNote walks the records of
 * a note segment in memory. MappedFileTime stats a path and accepts it only when device and inode
 * match the mapping. VersionOfFile reads SonameVersion from both the given name and the name
 * realpath resolves it to.
 */
#include "platform/modules/module_file_facts.h"

#include <elf.h>
#include <link.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/modules/module_list.h"

namespace nvse::platform {

bool ParseBuildIdNote(const std::uint8_t* notes, std::uint64_t size, std::uint64_t alignment,
                      std::vector<std::uint8_t>* buildId) {
    // Any alignment but 8 is treated as 4. round pads the name and descriptor sizes to that, e.g.
    // a name size of 5 becomes 8 with alignment 4, while 4 stays 4.
    const std::uint64_t align = alignment == 8 ? 8 : 4;
    auto round = [align](std::uint64_t value) { return (value + align - 1) & ~(align - 1); };
    std::uint64_t offset = 0;
    while (offset + sizeof(ElfW(Nhdr)) <= size) {
        ElfW(Nhdr) header;
        // Copied out because the notes may not be aligned for a direct read of the header.
        std::memcpy(&header, notes + offset, sizeof header);
        const std::uint64_t nameOffset = offset + sizeof header;
        const std::uint64_t descOffset = nameOffset + round(header.n_namesz);
        const std::uint64_t next = descOffset + round(header.n_descsz);
        // Checked before any name or descriptor byte is read. The 4-byte name compare ends at
        // descOffset, so it stays in bounds too.
        if (next > size || descOffset + header.n_descsz > size) {
            return false;
        }
        // A name size of 4 covers "GNU" plus its terminating zero.
        if (header.n_type == NT_GNU_BUILD_ID && header.n_namesz == 4 &&
            std::memcmp(notes + nameOffset, "GNU", 4) == 0) {
            buildId->assign(notes + descOffset, notes + descOffset + header.n_descsz);
            return true;
        }
        offset = next;
    }
    return false;
}

std::int64_t MappedFileTime(const std::string& path, const MappedFileId* mapped) {
    struct stat status;
    if (path.empty() || stat(path.c_str(), &status) != 0) {
        return 0;
    }
    // A null mapped skips the identity check and returns the time of whatever file is at path now.
    if (mapped != nullptr &&
        (status.st_ino != mapped->inode || major(status.st_dev) != mapped->devMajor ||
         minor(status.st_dev) != mapped->devMinor)) {
        return 0;
    }
    return static_cast<std::int64_t>(status.st_mtime);
}

std::string_view FileBaseName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::array<std::uint16_t, 4> VersionOfFile(const std::string& path) {
    std::array<std::uint16_t, 4> fromPath = SonameVersion(FileBaseName(path));
    // realpath allocates its result, which the unique_ptr releases with free. A failed resolve
    // (e.g. a missing file) keeps the version from the path itself.
    std::unique_ptr<char, void (*)(void*)> resolved(realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) {
        return fromPath;
    }
    std::array<std::uint16_t, 4> fromTarget = SonameVersion(FileBaseName(resolved.get()));
    // All zeros from the resolved name means it carries no version, so the name as given is used.
    return fromTarget == std::array<std::uint16_t, 4>{} ? fromPath : fromTarget;
}

}  // namespace nvse::platform
