/*
 * Maintains a GNU build-ID symbol tree under root_. PathFor turns a hex build ID into
 * root/.build-id/ plus two digits, a slash, the remaining digits and a suffix, and FindImage and
 * FindDebug look for existing files at those paths. Add reads an ELF file's GNU build ID and
 * whether .text, .debug_info or .symtab carry bytes. It then copies the file to the image path,
 * the .debug path or both.
 */
#include "symbol_folder.h"

#include <elfutils/libdwelf.h>
#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "common/unique_fd.h"
#include "hex_text.h"

namespace nvse::triage {
namespace {

struct ElfCloser {
    void operator()(Elf* elf) const { elf_end(elf); }
};
using ElfHandle = std::unique_ptr<Elf, ElfCloser>;

// What an ELF file holds that the walk and the naming of frames use.
struct ElfContents {
    std::string buildId;
    bool hasCode = false;       // .text with its bytes (a runnable image)
    bool hasDebugInfo = false;  // .debug_info with its bytes
};

// Reports whether the first section named wanted has bytes in the file; a SHT_NOBITS section, such
// as a separate debug file's .text, or an empty one does not count.
bool HasBytes(Elf* elf, const char* wanted) {
    std::size_t names = 0;
    if (elf_getshdrstrndx(elf, &names) != 0) {
        return false;
    }
    for (Elf_Scn* section = elf_nextscn(elf, nullptr); section != nullptr;
         section = elf_nextscn(elf, section)) {
        GElf_Shdr header;
        if (gelf_getshdr(section, &header) == nullptr) {
            continue;
        }
        const char* name = elf_strptr(elf, names, header.sh_name);
        if (name != nullptr && std::strcmp(name, wanted) == 0) {
            return header.sh_type != SHT_NOBITS && header.sh_size > 0;
        }
    }
    return false;
}

bool ReadContents(const std::string& file, ElfContents& contents, std::string& reason) {
    // libelf requires a version to be set before elf_begin.
    elf_version(EV_CURRENT);
    const common::UniqueFd fd(open(file.c_str(), O_RDONLY | O_CLOEXEC));
    // A failed open leaves elf null and gives the same reason as a file that is not ELF.
    const ElfHandle elf(fd.IsValid() ? elf_begin(fd.Get(), ELF_C_READ_MMAP, nullptr) : nullptr);
    if (!elf || elf_kind(elf.get()) != ELF_K_ELF) {
        reason = file + " is not an ELF file";
        return false;
    }
    const void* bits = nullptr;
    const ssize_t length = dwelf_elf_gnu_build_id(elf.get(), &bits);
    if (length <= 0) {
        reason = file + " has no build ID";
        return false;
    }
    contents.buildId =
        ToHex(static_cast<const unsigned char*>(bits), static_cast<std::size_t>(length));
    contents.hasCode = HasBytes(elf.get(), ".text");
    // A symbol table alone also counts, so a binary without DWARF that keeps .symtab is stored as
    // debugging information too.
    contents.hasDebugInfo = HasBytes(elf.get(), ".debug_info") || HasBytes(elf.get(), ".symtab");
    return true;
}

bool IsFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace

std::string SymbolFolder::PathFor(const std::string& buildId, const char* suffix) const {
    // A shorter ID cannot be split into a directory and a name; for example, abcdef12 with .debug
    // gives root/.build-id/ab/cdef12.debug.
    if (buildId.size() < 4) {
        return {};
    }
    return root_ + "/.build-id/" + buildId.substr(0, 2) + "/" + buildId.substr(2) + suffix;
}

std::string SymbolFolder::FindImage(const std::string& buildId) const {
    // The plain image is preferred, and an unstripped .debug file also holds code, so it serves as
    // the image.
    for (const char* suffix : {"", ".debug"}) {
        const std::string path = PathFor(buildId, suffix);
        if (!path.empty() && IsFile(path)) {
            return path;
        }
    }
    return {};
}

std::string SymbolFolder::FindDebug(const std::string& buildId) const {
    const std::string path = PathFor(buildId, ".debug");
    return !path.empty() && IsFile(path) ? path : std::string();
}

bool SymbolFolder::Add(const std::string& file, std::vector<std::string>& stored,
                       std::string& reason) const {
    ElfContents contents;
    if (!ReadContents(file, contents, reason)) {
        return false;
    }
    // A file that holds both code and debugging information is stored twice, once under each name.
    if (!contents.hasCode && !contents.hasDebugInfo) {
        reason = file + " holds neither code nor debugging information";
        return false;
    }
    std::error_code error;
    // A failure here is not reported; the copy below then fails and reports its own error.
    std::filesystem::create_directories(
        std::filesystem::path(PathFor(contents.buildId, "")).parent_path(), error);
    // Copies overwrite any existing file, and each path is recorded as its copy succeeds, so
    // stored keeps earlier copies when a later one fails.
    const auto copy = [&](const char* suffix) {
        const std::string to = PathFor(contents.buildId, suffix);
        std::filesystem::copy_file(file, to, std::filesystem::copy_options::overwrite_existing,
                                   error);
        if (!error) {
            stored.push_back(to);
        }
        return !error;
    };
    // When the image copy fails, the debug copy is not attempted.
    if ((contents.hasCode && !copy("")) || (contents.hasDebugInfo && !copy(".debug"))) {
        reason = "cannot store " + file + ": " + error.message();
        return false;
    }
    return true;
}

}  // namespace nvse::triage
