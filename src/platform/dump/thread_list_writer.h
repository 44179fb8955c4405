// The thread list stream: each thread's id, thread pointer, stack (where the memory list
// placed it) and processor context.
#ifndef NVSE_PLATFORM_DUMP_THREAD_LIST_WRITER_H_
#define NVSE_PLATFORM_DUMP_THREAD_LIST_WRITER_H_

#include <memory_resource>
#include <span>

#include "platform/dump/dump_file.h"
#include "platform/dump/memory_list_writer.h"
#include "platform/dump/stream_directory.h"
#include "platform/dump/thread_capture.h"

namespace nvse::platform {

// stacks[i] is threads[i]'s stack range; a thread whose stack is in no placed range gets an
// empty stack.
void WriteThreadListStream(DumpFile* file, StreamDirectory* directory,
                           std::span<const CapturedThread> threads,
                           std::span<const AddressRange> stacks,
                           std::span<const PlacedRange> placed, std::pmr::memory_resource* arena);

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_DUMP_THREAD_LIST_WRITER_H_
