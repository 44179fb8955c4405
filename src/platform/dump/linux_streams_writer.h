// The Linux streams that crash tools read: raw copies of /proc/cpuinfo, the process's status,
// cmdline, auxv, maps (and environ when asked for) and the distribution's release file.
#ifndef NVSE_PLATFORM_DUMP_LINUX_STREAMS_WRITER_H_
#define NVSE_PLATFORM_DUMP_LINUX_STREAMS_WRITER_H_

#include <memory_resource>

#include "platform/dump/dump_file.h"
#include "platform/dump/missing_list.h"
#include "platform/dump/process_snapshot.h"
#include "platform/dump/stream_directory.h"

namespace nvse::platform {

// A file that cannot be read is listed in missing and gets no stream.
void WriteLinuxStreams(DumpFile* file, StreamDirectory* directory, const ProcessSnapshot& snapshot,
                       bool includeEnvironment, std::pmr::memory_resource* arena,
                       MissingList* missing);

// One stream holding the file at path (else at fallback, when given).
void WriteFileStream(DumpFile* file, StreamDirectory* directory, std::uint32_t type,
                     const char* path, const char* fallback, std::pmr::memory_resource* arena,
                     MissingList* missing);

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_DUMP_LINUX_STREAMS_WRITER_H_
