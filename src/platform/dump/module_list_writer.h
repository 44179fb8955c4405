// The module list stream: each module's base, size, build-ID checksum, file time, name,
// version block and CodeView record ("BpEL" and the build ID; none without a build ID, so
// that tools match such a module by its path).
#ifndef NVSE_PLATFORM_DUMP_MODULE_LIST_WRITER_H_
#define NVSE_PLATFORM_DUMP_MODULE_LIST_WRITER_H_

#include <memory_resource>
#include <span>

#include "platform/dump/dump_file.h"
#include "platform/dump/stream_directory.h"
#include "platform/modules/module_list.h"

namespace nvse::platform {

// filterPaths: names without their folders.
void WriteModuleListStream(DumpFile* file, StreamDirectory* directory,
                           std::span<const LoadedModule> modules, bool filterPaths,
                           std::pmr::memory_resource* arena);

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_DUMP_MODULE_LIST_WRITER_H_
