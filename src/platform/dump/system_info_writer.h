// The system information stream (processor, kernel, "Linux ..." text) and the misc info
// stream (process id and times).
#ifndef NVSE_PLATFORM_DUMP_SYSTEM_INFO_WRITER_H_
#define NVSE_PLATFORM_DUMP_SYSTEM_INFO_WRITER_H_

#include <sys/types.h>

#include "platform/dump/dump_file.h"
#include "platform/dump/process_snapshot.h"
#include "platform/dump/stream_directory.h"
#include "platform/dump/system_facts.h"

namespace nvse::platform {

void WriteSystemInfoStream(DumpFile* file, StreamDirectory* directory,
                           const DumpSystemFacts& facts);

// Times in whole seconds: the start as seconds since 1970, user and system time used.
void WriteMiscInfoStream(DumpFile* file, StreamDirectory* directory, pid_t pid,
                         const ProcessTimes& times, long clockTicksPerSecond);

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_DUMP_SYSTEM_INFO_WRITER_H_
