#include "platform/modules/process_modules.h"

#include <elf.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string_view>

#include "common/unique_fd.h"
#include "platform/modules/maps_entry.h"
#include "platform/modules/module_file_facts.h"

namespace nvse::platform {
namespace {

constexpr std::uint64_t kPageSize = 4096;
constexpr char kVdsoName[] = "linux-vdso.so.1";
constexpr std::uint16_t kMaxProgramHeaders = 256;
constexpr std::uint64_t kMaxNoteSize = 64 * 1024;

std::uint64_t PageDown(std::uint64_t value) {
    return value & ~(kPageSize - 1);
}
std::uint64_t PageUp(std::uint64_t value) {
    return PageDown(value + kPageSize - 1);
}

struct MapsLine {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint64_t offset = 0;
    bool readable = false;
    MappedFileId file;
    std::string path;
};

std::string ProcPath(pid_t pid, const char* leaf) {
    return "/proc/" + std::to_string(pid) + "/" + leaf;
}

std::vector<MapsLine> ReadMaps(pid_t pid) {
    std::vector<MapsLine> lines;
    std::ifstream maps(ProcPath(pid, "maps"));
    std::string text;
    while (std::getline(maps, text)) {
        MapsEntry entry;
        if (!ParseMapsEntry(text, &entry)) {
            continue;
        }
        MapsLine line;
        line.start = entry.start;
        line.end = entry.end;
        line.offset = entry.offset;
        line.readable = entry.readable;
        line.file.devMajor = entry.devMajor;
        line.file.devMinor = entry.devMinor;
        line.file.inode = entry.inode;
        line.path = std::string(entry.path);
        lines.push_back(std::move(line));
    }
    return lines;
}

bool ReadMemory(pid_t pid, std::uint64_t address, void* buffer, std::size_t size) {
    struct iovec local = {buffer, size};
    struct iovec remote = {reinterpret_cast<void*>(address), size};
    return process_vm_readv(pid, &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
}

// Reads from the image: from the process's memory at an address, or from the mapped file at
// an offset when the memory cannot be read.
class ImageReader {
  public:
    ImageReader(pid_t pid, const MapsLine& mapping) : pid_(pid), mapping_(mapping) {}
    ImageReader(const ImageReader&) = delete;
    ImageReader& operator=(const ImageReader&) = delete;

    bool Read(std::uint64_t address, std::uint64_t fileOffset, void* buffer, std::size_t size) {
        return ReadMemory(pid_, address, buffer, size) || ReadFile(fileOffset, buffer, size);
    }

  private:
    bool ReadFile(std::uint64_t offset, void* buffer, std::size_t size) {
        if (!file_.IsValid() && !triedFile_) {
            triedFile_ = true;
            OpenFile();
        }
        return file_.IsValid() && pread(file_.Get(), buffer, size, static_cast<off_t>(offset)) ==
                                      static_cast<ssize_t>(size);
    }

    // The file must still be the mapped one.
    void OpenFile() {
        if (mapping_.file.inode == 0 || mapping_.path.empty() || mapping_.path.front() != '/') {
            return;
        }
        common::UniqueFd file(open(mapping_.path.c_str(), O_RDONLY | O_CLOEXEC));
        struct stat status;
        if (file.IsValid() && fstat(file.Get(), &status) == 0 &&
            status.st_ino == mapping_.file.inode &&
            major(status.st_dev) == mapping_.file.devMajor &&
            minor(status.st_dev) == mapping_.file.devMinor) {
            file_ = std::move(file);
        }
    }

    pid_t pid_;
    const MapsLine& mapping_;
    common::UniqueFd file_;
    bool triedFile_ = false;
};

bool IsLoadableElf(const Elf64_Ehdr& header) {
    return std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
           header.e_ident[EI_CLASS] == ELFCLASS64 &&
           (header.e_type == ET_EXEC || header.e_type == ET_DYN) &&
           header.e_phentsize == sizeof(Elf64_Phdr) && header.e_phnum > 0 &&
           header.e_phnum <= kMaxProgramHeaders;
}

void ReadBuildId(ImageReader* reader, std::uint64_t bias, const std::vector<Elf64_Phdr>& headers,
                 LoadedModule* module) {
    for (const Elf64_Phdr& header : headers) {
        if (header.p_type != PT_NOTE || header.p_filesz == 0 || header.p_filesz > kMaxNoteSize) {
            continue;
        }
        std::vector<std::uint8_t> notes(header.p_filesz);
        if (reader->Read(bias + header.p_vaddr, header.p_offset, notes.data(), notes.size()) &&
            ParseBuildIdNote(notes.data(), notes.size(), header.p_align, &module->buildId)) {
            return;
        }
    }
}

// An ELF image found in the maps, before it is named.
struct Image {
    LoadedModule module;
    const MapsLine* mapping = nullptr;
    std::uint64_t dynamic = 0;  // address of its dynamic section; 0 when it has none
    bool isExecutable = false;
    std::string loaderName;  // the name the loader knows it by, when the loader's list was read
    std::size_t loaderIndex = SIZE_MAX;  // its place in the loader's list
};

// The image whose first mapping (file offset 0) is mapping; nothing when it is not an ELF
// image.
std::optional<Image> ReadImage(pid_t pid, const MapsLine& mapping) {
    ImageReader reader(pid, mapping);
    Elf64_Ehdr elf;
    if (!reader.Read(mapping.start, 0, &elf, sizeof elf) || !IsLoadableElf(elf)) {
        return std::nullopt;
    }
    std::vector<Elf64_Phdr> headers(elf.e_phnum);
    if (!reader.Read(mapping.start + elf.e_phoff, elf.e_phoff, headers.data(),
                     headers.size() * sizeof(Elf64_Phdr))) {
        return std::nullopt;
    }
    const auto firstLoad = std::find_if(headers.begin(), headers.end(),
                                        [](const Elf64_Phdr& h) { return h.p_type == PT_LOAD; });
    if (firstLoad == headers.end()) {
        return std::nullopt;
    }
    const std::uint64_t bias = mapping.start - PageDown(firstLoad->p_vaddr);
    Image image;
    image.mapping = &mapping;
    LoadedModule& module = image.module;
    std::uint64_t low = UINT64_MAX;
    std::uint64_t high = 0;
    for (const Elf64_Phdr& header : headers) {
        if (header.p_type != PT_LOAD && header.p_type != PT_DYNAMIC) {
            continue;
        }
        const std::uint64_t start = bias + header.p_vaddr;
        if (header.p_type == PT_DYNAMIC) {
            image.dynamic = start;
            continue;
        }
        low = std::min(low, PageDown(start));
        high = std::max(high, PageUp(start + header.p_memsz));
        if ((header.p_flags & PF_W) != 0) {
            module.writableSegments.push_back({PageDown(start), PageUp(start + header.p_memsz)});
        }
    }
    module.base = low;
    module.size = high > low ? high - low : 0;
    ReadBuildId(&reader, bias, headers, &module);
    return image;
}

std::string ExecutablePath(pid_t pid) {
    char buffer[PATH_MAX];
    const ssize_t length = readlink(ProcPath(pid, "exe").c_str(), buffer, sizeof buffer - 1);
    return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

std::optional<MappedFileId> ExecutableId(pid_t pid) {
    struct stat status;
    if (stat(ProcPath(pid, "exe").c_str(), &status) != 0) {
        return std::nullopt;
    }
    return MappedFileId{major(status.st_dev), minor(status.st_dev),
                        static_cast<std::uint64_t>(status.st_ino)};
}

bool SameFile(const MappedFileId& a, const MappedFileId& b) {
    return a.inode == b.inode && a.devMajor == b.devMajor && a.devMinor == b.devMinor;
}

// Names the image (the vDSO by its usual name, the executable by /proc/<pid>/exe, the others
// by the loader's name, else by the mapped file) and fills what comes from its file.
void NameImage(const std::string& executablePath, Image* image) {
    const MapsLine& mapping = *image->mapping;
    LoadedModule& module = image->module;
    if (mapping.path == "[vdso]") {
        module.path = kVdsoName;
        return;
    }
    const bool deleted = std::string_view(mapping.path).ends_with(kDeletedFileSuffix);
    if (image->isExecutable && !executablePath.empty()) {
        module.path = executablePath;
    } else if (!image->loaderName.empty()) {
        module.path = image->loaderName;
    } else {
        module.path = mapping.path;
    }
    if (std::string_view(module.path).ends_with(kDeletedFileSuffix)) {
        module.path.resize(module.path.size() - kDeletedFileSuffix.size());
    }
    module.fileTime = deleted ? 0 : MappedFileTime(module.path, &mapping.file);
    module.version = VersionOfFile(module.path);
}

bool CouldStartAnImage(const MapsLine& mapping) {
    return mapping.offset == 0 && mapping.readable &&
           (mapping.path == "[vdso]" || (mapping.file.inode != 0 && !mapping.path.empty()));
}

template <typename T>
bool ReadValue(pid_t pid, std::uint64_t address, T* value) {
    return ReadMemory(pid, address, value, sizeof *value);
}

// A NUL-terminated string of the process, read page by page; empty when unreadable.
std::string ReadText(pid_t pid, std::uint64_t address) {
    std::string text;
    while (address != 0 && text.size() < PATH_MAX) {
        char piece[kPageSize];
        const std::size_t size = kPageSize - (address & (kPageSize - 1));
        if (!ReadMemory(pid, address, piece, size)) {
            return {};
        }
        const char* end = static_cast<const char*>(std::memchr(piece, '\0', size));
        text.append(piece, end != nullptr ? static_cast<std::size_t>(end - piece) : size);
        if (end != nullptr) {
            return text;
        }
        address += size;
    }
    return {};
}

struct LoaderEntry {
    std::string name;
    std::uint64_t dynamic = 0;
};

// The loader's list of loaded objects (r_debug's link map, found through the executable's
// DT_DEBUG entry); empty when it cannot be read (a static program, no access to the memory).
std::vector<LoaderEntry> ReadLoaderList(pid_t pid, std::uint64_t executableDynamic) {
    constexpr int kMaxDynamicEntries = 1024;
    constexpr std::size_t kMaxObjects = 4096;
    std::uint64_t debug = 0;
    for (int i = 0; i < kMaxDynamicEntries && debug == 0; ++i) {
        Elf64_Dyn entry;
        if (!ReadValue(pid, executableDynamic + i * sizeof entry, &entry) ||
            entry.d_tag == DT_NULL) {
            break;
        }
        debug = entry.d_tag == DT_DEBUG ? entry.d_un.d_ptr : 0;
    }
    std::vector<LoaderEntry> entries;
    std::uint64_t object = 0;
    if (debug == 0 || !ReadValue(pid, debug + 8, &object)) {  // r_debug.r_map
        return entries;
    }
    while (object != 0 && entries.size() < kMaxObjects) {
        std::uint64_t fields[4] = {};  // l_addr, l_name, l_ld, l_next
        if (!ReadMemory(pid, object, fields, sizeof fields)) {
            break;
        }
        entries.push_back({ReadText(pid, fields[1]), fields[2]});
        object = fields[3];
    }
    return entries;
}

// Orders the images as the loader lists them (the executable first) and gives them the
// loader's names; images the loader does not list follow in address order.
void PlaceInLoaderOrder(pid_t pid, std::vector<Image>* images) {
    const auto executable = std::find_if(images->begin(), images->end(),
                                         [](const Image& image) { return image.isExecutable; });
    if (executable != images->end() && executable->dynamic != 0) {
        const std::vector<LoaderEntry> entries = ReadLoaderList(pid, executable->dynamic);
        for (std::size_t index = 0; index < entries.size(); ++index) {
            for (Image& image : *images) {
                const LoadedModule& module = image.module;
                if (image.loaderIndex == SIZE_MAX && module.base <= entries[index].dynamic &&
                    entries[index].dynamic - module.base < module.size) {
                    image.loaderIndex = index;
                    image.loaderName = entries[index].name;
                    break;
                }
            }
        }
    }
    std::stable_sort(images->begin(), images->end(), [](const Image& a, const Image& b) {
        if (a.isExecutable != b.isExecutable) {
            return a.isExecutable;
        }
        return a.loaderIndex < b.loaderIndex;
    });
}

}  // namespace

std::vector<LoadedModule> EnumerateModulesOfProcess(pid_t pid) {
    const std::vector<MapsLine> maps = ReadMaps(pid);
    const std::optional<MappedFileId> executableId = ExecutableId(pid);
    std::vector<Image> images;
    std::uint64_t coveredUpTo = 0;
    bool haveExecutable = false;
    for (const MapsLine& mapping : maps) {
        if (mapping.start < coveredUpTo || !CouldStartAnImage(mapping)) {
            continue;
        }
        std::optional<Image> image = ReadImage(pid, mapping);
        if (!image || image->module.size == 0) {
            continue;
        }
        image->isExecutable = executableId && !haveExecutable && mapping.file.inode != 0 &&
                              SameFile(mapping.file, *executableId);
        haveExecutable = haveExecutable || image->isExecutable;
        coveredUpTo = image->module.base + image->module.size;
        images.push_back(std::move(*image));
    }
    PlaceInLoaderOrder(pid, &images);
    const std::string executablePath = ExecutablePath(pid);
    std::vector<LoadedModule> modules;
    modules.reserve(images.size());
    for (Image& image : images) {
        NameImage(executablePath, &image);
        modules.push_back(std::move(image.module));
    }
    return modules;
}

std::string ModulePathOfProcessAddress(pid_t pid, std::uint64_t address) {
    std::string path;
    std::uint64_t base = 0;
    return ModuleOfProcessAddress(pid, address, &path, &base) ? path : std::string();
}

bool ModuleOfProcessAddress(pid_t pid, std::uint64_t address, std::string* path,
                            std::uint64_t* base) {
    const std::vector<LoadedModule> modules = EnumerateModulesOfProcess(pid);
    const LoadedModule* module = FindModuleContaining(modules, address);
    if (module == nullptr) {
        return false;
    }
    *path = module->path;
    *base = module->base;
    return true;
}

}  // namespace nvse::platform
