// The exception stream as Linux crash tools read it: the faulting thread, the signal as the
// code, si_code as the flags, the fault address (the data address of SIGSEGV and SIGBUS when
// the parameters give one, else the faulting instruction), the parameters and the context.
#ifndef NVSE_PLATFORM_DUMP_EXCEPTION_WRITER_H_
#define NVSE_PLATFORM_DUMP_EXCEPTION_WRITER_H_

#include <sys/types.h>

#include "platform/dump/dump_file.h"
#include "platform/dump/dump_types.h"
#include "platform/dump/minidump_format.h"
#include "platform/dump/stream_directory.h"

namespace nvse::platform {

void WriteExceptionStream(DumpFile* file, StreamDirectory* directory,
                          const DumpException& exception, pid_t thread,
                          const minidump::ContextAmd64& context);

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_DUMP_EXCEPTION_WRITER_H_
