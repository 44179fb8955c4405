/*
 * Writes the module list stream in two passes. First, each module's name string and CodeView
 * record go into the file ahead of the stream, and their offsets are kept in vectors backed by the
 * arena. Then the stream itself is written: a count, followed by one fixed-size record per module
 * that points back at those offsets. The directory's Begin and End bracket only this second pass.
 */
#include "platform/dump/module_list_writer.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace nvse::platform {
namespace {

struct Location {
    std::uint32_t size;
    std::uint32_t rva;
};

std::string_view BaseName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A module without a build ID gets size 0 and RVA 0, which means no record. Otherwise the record
// is the 4-byte signature followed by the raw ID, so a 20-byte build ID gives size 24.
Location WriteCodeView(DumpFile* file, const LoadedModule& module) {
    if (module.buildId.empty()) {
        return {0, 0};
    }
    file->AlignTo(4);
    const std::uint64_t rva = file->Position();
    file->U32(minidump::kCodeViewElfSignature);
    file->Write(module.buildId.data(), module.buildId.size());
    return {static_cast<std::uint32_t>(4 + module.buildId.size()), static_cast<std::uint32_t>(rva)};
}

void WriteModuleRecord(DumpFile* file, const LoadedModule& module, std::uint32_t nameRva,
                       Location codeView) {
    file->U64(module.base);
    // Sizes above 4 GiB are clamped to UINT32_MAX, because the record's size field has 32 bits.
    file->U32(static_cast<std::uint32_t>(std::min<std::uint64_t>(module.size, UINT32_MAX)));
    file->U32(ModuleChecksum(module));
    file->U32(static_cast<std::uint32_t>(module.fileTime));
    file->U32(nameRva);
    // The version block counts as present only when some version word is nonzero; otherwise its
    // signature and structure version stay 0.
    const bool hasVersion = VersionHighWord(module) != 0 || VersionLowWord(module) != 0;
    file->U32(hasVersion ? minidump::kFixedFileInfoSignature : 0);
    file->U32(hasVersion ? 0x00010000 : 0);
    file->U32(VersionHighWord(module));  // file version
    file->U32(VersionLowWord(module));
    file->U32(VersionHighWord(module));  // product version
    file->U32(VersionLowWord(module));
    file->Zeros(7 * 4);  // flags mask, flags, OS, type, subtype, date
    file->U32(codeView.size);
    file->U32(codeView.rva);
    file->Zeros(8);      // misc record
    file->Zeros(2 * 8);  // reserved
}

}  // namespace

void WriteModuleListStream(DumpFile* file, StreamDirectory* directory,
                           std::span<const LoadedModule> modules, bool filterPaths,
                           std::pmr::memory_resource* arena) {
    std::pmr::vector<std::uint32_t> names(arena);
    std::pmr::vector<Location> codeViews(arena);
    for (const LoadedModule& module : modules) {
        names.push_back(
            WriteMinidumpString(file, filterPaths ? BaseName(module.path) : module.path));
        codeViews.push_back(WriteCodeView(file, module));
    }
    directory->Begin();
    file->U32(static_cast<std::uint32_t>(modules.size()));
    for (std::size_t i = 0; i < modules.size(); ++i) {
        WriteModuleRecord(file, modules[i], names[i], codeViews[i]);
    }
    directory->End(minidump::kModuleListStream);
}

}  // namespace nvse::platform
