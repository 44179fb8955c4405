/*
 * Builds the module list of this process. dl_iterate_phdr supplies each loaded image's program
 * headers, from which the base, size, writable segments and build ID are taken. One read of
 * /proc/self/maps then supplies the device and inode needed to check each file's modification
 * time, and the version comes from file names. The lookup functions search the resulting vector
 * linearly. The pointers they return point into it, so they stay usable only while the vector is
 * unchanged.
 */
#include "platform/modules/module_list.h"

#include <elf.h>
#include <link.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/modules/maps_entry.h"
#include "platform/modules/module_file_facts.h"

namespace nvse::platform {
namespace {

constexpr std::uint64_t kPageSize = 4096;
constexpr char kVdsoName[] = "linux-vdso.so.1";

// Rounds to the fixed 4096-byte page: PageDown(0x1234) = 0x1000, PageUp(0x1234) = 0x2000, and
// PageUp(0x2000) stays 0x2000.
std::uint64_t PageDown(std::uint64_t value) {
    return value & ~(kPageSize - 1);
}
std::uint64_t PageUp(std::uint64_t value) {
    return PageDown(value + kPageSize - 1);
}

// One line of /proc/self/maps that maps a file.
struct FileMapping {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    unsigned devMajor = 0;
    unsigned devMinor = 0;
    std::uint64_t inode = 0;
    std::string path;
};

// Only lines with a nonzero inode are kept, which drops anonymous memory. An unreadable maps file
// gives an empty list, and modules then fall back to an unchecked stat.
std::vector<FileMapping> ReadFileMappings() {
    std::vector<FileMapping> mappings;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen("/proc/self/maps", "re"), &std::fclose);
    if (!file) {
        return mappings;
    }
    char line[PATH_MAX + 256];
    while (std::fgets(line, sizeof line, file.get()) != nullptr) {
        MapsEntry entry;
        if (!ParseMapsEntry(line, &entry) || entry.inode == 0) {
            continue;
        }
        mappings.push_back(FileMapping{entry.start, entry.end, entry.devMajor, entry.devMinor,
                                       entry.inode, std::string(entry.path)});
    }
    return mappings;
}

std::string ExecutablePath() {
    char buffer[PATH_MAX];
    // readlink writes no terminator, so the returned length bounds the string.
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) {
        return {};
    }
    return std::string(buffer, static_cast<std::size_t>(length));
}

// The image span runs from the lowest page-rounded PT_LOAD start to the highest page-rounded end.
// For example, segments at 0x400000 (memsz 0x1100) and 0x402000 (memsz 0x80) give base 0x400000
// and size 0x3000.
void FillImageFacts(const dl_phdr_info& info, LoadedModule* module) {
    std::uint64_t low = UINT64_MAX;
    std::uint64_t high = 0;
    for (int i = 0; i < info.dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info.dlpi_phdr[i];
        const std::uint64_t start = info.dlpi_addr + header.p_vaddr;
        if (header.p_type == PT_LOAD) {
            low = std::min(low, PageDown(start));
            high = std::max(high, PageUp(start + header.p_memsz));
            if ((header.p_flags & PF_W) != 0) {
                module->writableSegments.push_back(
                    {PageDown(start), PageUp(start + header.p_memsz)});
            }
        }
    }
    // Notes are read in place at their loaded address, and the loop stops at the first segment
    // that yields a build ID.
    for (int i = 0; i < info.dlpi_phnum && module->buildId.empty(); ++i) {
        const ElfW(Phdr)& header = info.dlpi_phdr[i];
        if (header.p_type == PT_NOTE) {
            ParseBuildIdNote(reinterpret_cast<const std::uint8_t*>(info.dlpi_addr + header.p_vaddr),
                             header.p_memsz, header.p_align, &module->buildId);
        }
    }
    // An image with no PT_LOAD segment keeps base and size 0.
    if (low < high) {
        module->base = low;
        module->size = high - low;
    }
}

int CollectModule(dl_phdr_info* info, std::size_t, void* data) {
    auto* modules = static_cast<std::vector<LoadedModule>*>(data);
    LoadedModule module;
    FillImageFacts(*info, &module);
    // The executable is recognised by its program headers being at AT_PHDR rather than by
    // dlpi_name, and the vDSO by its base equalling AT_SYSINFO_EHDR.
    const auto phdrOfMain = static_cast<std::uintptr_t>(getauxval(AT_PHDR));
    const auto vdsoBase = static_cast<std::uint64_t>(getauxval(AT_SYSINFO_EHDR));
    if (reinterpret_cast<std::uintptr_t>(info->dlpi_phdr) == phdrOfMain) {
        module.path = ExecutablePath();
    } else if (vdsoBase != 0 && module.base == vdsoBase) {
        module.path = kVdsoName;
    } else if (info->dlpi_name != nullptr) {
        module.path = info->dlpi_name;
    }
    // An image with neither a path nor a loaded range is skipped. Returning 0 lets the iteration
    // go on.
    if (module.path.empty() && module.size == 0) {
        return 0;
    }
    modules->push_back(std::move(module));
    return 0;
}

const FileMapping* MappingAt(const std::vector<FileMapping>& mappings, std::uint64_t address) {
    for (const FileMapping& mapping : mappings) {
        if (mapping.start <= address && address < mapping.end) {
            return &mapping;
        }
    }
    return nullptr;
}

// The file's modification time when the file at path is still the one that is mapped.
std::int64_t LoadedFileTime(const LoadedModule& module, const std::vector<FileMapping>& mappings) {
    const FileMapping* mapping = MappingAt(mappings, module.base);
    if (mapping == nullptr) {
        return MappedFileTime(module.path, nullptr);
    }
    if (std::string_view(mapping->path).ends_with(kDeletedFileSuffix)) {
        return 0;
    }
    const MappedFileId id{mapping->devMajor, mapping->devMinor, mapping->inode};
    return MappedFileTime(module.path, &id);
}

}  // namespace

// Reads up to four dot-separated numbers after the last ".so.", each capped at 65535, and stops at
// the first part that is not all digits. For example, "libstdc++.so.6.0.30" gives {6,0,30,0},
// "libx.so.1.2rc" gives {1,2,0,0}, and "libx.so" gives all zeros.
std::array<std::uint16_t, 4> SonameVersion(std::string_view fileName) {
    std::array<std::uint16_t, 4> version{};
    std::size_t marker = fileName.rfind(".so.");
    if (marker == std::string_view::npos) {
        return version;
    }
    std::string_view rest = fileName.substr(marker + 4);
    for (std::size_t index = 0; index < version.size() && !rest.empty(); ++index) {
        std::size_t digits = 0;
        std::uint32_t value = 0;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
            value = std::min<std::uint32_t>(
                value * 10 + static_cast<std::uint32_t>(rest[digits] - '0'), 65535);
            ++digits;
        }
        if (digits == 0) {
            break;
        }
        version[index] = static_cast<std::uint16_t>(value);
        if (digits == rest.size() || rest[digits] != '.') {
            break;
        }
        rest.remove_prefix(digits + 1);
    }
    return version;
}

std::vector<LoadedModule> EnumerateModules() {
    std::vector<LoadedModule> modules;
    // Modules are collected first, then maps is read once for all of them.
    dl_iterate_phdr(&CollectModule, &modules);
    const std::vector<FileMapping> mappings = ReadFileMappings();
    for (LoadedModule& module : modules) {
        // The vDSO has no file, so it keeps fileTime and version at zero.
        if (module.path == kVdsoName) {
            continue;
        }
        // A path carrying the kernel's deleted suffix is cut back to the real name, but its time
        // is set to 0 because that file is no longer the mapped one.
        if (std::string_view(module.path).ends_with(kDeletedFileSuffix)) {
            module.path.resize(module.path.size() - kDeletedFileSuffix.size());
            module.fileTime = 0;
        } else {
            module.fileTime = LoadedFileTime(module, mappings);
        }
        module.version = VersionOfFile(module.path);
    }
    return modules;
}

const LoadedModule* FindModuleContaining(const std::vector<LoadedModule>& modules,
                                         std::uint64_t address) {
    for (const LoadedModule& module : modules) {
        // Comparing the offset rather than base + size avoids overflow. A module of size 0 matches
        // nothing.
        if (module.base <= address && address - module.base < module.size) {
            return &module;
        }
    }
    return nullptr;
}

// Returns the module with the highest base strictly below address, whatever its size. This still
// finds a module when the address lies past its end.
const LoadedModule* FindModuleBelow(const std::vector<LoadedModule>& modules,
                                    std::uint64_t address) {
    const LoadedModule* best = nullptr;
    for (const LoadedModule& module : modules) {
        if (module.base < address && (best == nullptr || module.base > best->base)) {
            best = &module;
        }
    }
    return best;
}

// Packs the first up to four build ID bytes little-endian, e.g. 12 34 56 78 gives 0x78563412. An
// empty build ID gives 0.
std::uint32_t ModuleChecksum(const LoadedModule& module) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4 && i < module.buildId.size(); ++i) {
        value |= static_cast<std::uint32_t>(module.buildId[i]) << (8 * i);
    }
    return value;
}

}  // namespace nvse::platform
