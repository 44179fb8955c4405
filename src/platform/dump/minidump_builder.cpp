/*
 * Builds one minidump from a snapshot. It plans the memory, sets up a buffered file, a stream
 * directory and a sanitising memory copier, and then writes the streams in a fixed order. The
 * header space is reserved first and written last, once every stream's place is known. All buffers
 * and vectors come from the arena. The plan, the sanitising rules and the copier are locals that
 * refer to one another, so they must live until the last stream is written.
 */
#include "platform/dump/minidump_builder.h"

#include <time.h>

#include "platform/dump/dump_file.h"
#include "platform/dump/exception_writer.h"
#include "platform/dump/linux_streams_writer.h"
#include "platform/dump/memory_list_writer.h"
#include "platform/dump/memory_plan.h"
#include "platform/dump/module_list_writer.h"
#include "platform/dump/stream_directory.h"
#include "platform/dump/system_info_writer.h"
#include "platform/dump/thread_list_writer.h"

namespace nvse::platform {
namespace {

constexpr std::size_t kWriteBufferSize = 256 * 1024;
// Every stack range is at most kDumpStackLimit bytes, so with this buffer each stack is copied in
// one piece.
constexpr std::size_t kSmallCopyBuffer = kDumpStackLimit;
// A larger buffer is used only when whole mappings will be copied.
constexpr std::size_t kLargeCopyBuffer = 4 * 1024 * 1024;

// The words of a thread's stack, for the indirect-memory rule.
std::span<const std::uint64_t> ReadStackWords(const ProcessSnapshot& snapshot,
                                              std::uint64_t stackPointer,
                                              std::pmr::memory_resource* arena) {
    const AddressRange stack = ThreadStackRange(snapshot.maps.Mappings(), stackPointer);
    // A stack shorter than one word, or one not in readable memory, gives no words and no
    // allocation.
    const std::size_t count = static_cast<std::size_t>((stack.end - stack.start) / 8);
    if (count == 0) {
        return {};
    }
    // 8-byte aligned arena storage that lives as long as the arena does, so the returned span
    // outlives this call.
    auto* words = static_cast<std::uint64_t*>(arena->allocate(count * 8, 8));
    snapshot.memory->ReadFilling(stack.start, words, count * 8);
    return {words, count};
}

void PlanMemory(const ProcessSnapshot& snapshot, std::uint32_t type,
                std::pmr::memory_resource* arena, MemoryPlan* plan) {
    std::pmr::vector<PlanThread> threads(arena);
    for (const CapturedThread& thread : snapshot.threads) {
        PlanThread planned;
        planned.stackPointer = thread.context.rsp;
        planned.threadPointer = thread.threadPointer;
        // Stack words are read only when the indirect-memory rule will look at them.
        if (type & kDumpWithIndirectlyReferencedMemory) {
            planned.stackWords = ReadStackWords(snapshot, planned.stackPointer, arena);
        }
        threads.push_back(planned);
    }
    MemoryPlanInput input;
    input.mappings = snapshot.maps.Mappings();
    input.type = type;
    input.threads = threads;
    if (snapshot.exception != nullptr) {
        // The faulting instruction comes from the exception context and is set only when an
        // exception was captured.
        input.faultingInstruction = snapshot.exceptionContext.rip;
    }
    input.modules = *snapshot.modules;
    input.dontDumpStarts = snapshot.dontDumpStarts;
    PlanDumpMemory(input, plan);
}

}  // namespace

bool BuildMinidump(int fd, const ProcessSnapshot& snapshot, const BuildOptions& options,
                   std::pmr::memory_resource* arena, MissingList* missing) {
    MemoryPlan plan(arena);
    // Planning comes before any write, because the copier's sanitising and the thread list both
    // use plan.stacks.
    PlanMemory(snapshot, options.type, arena, &plan);

    auto* writeBuffer = static_cast<char*>(arena->allocate(kWriteBufferSize, 64));
    DumpFile file(fd, writeBuffer, kWriteBufferSize);
    StreamDirectory directory(&file);
    const std::size_t copySize =
        (options.type & (kDumpWithFullMemory | kDumpWithPrivateReadWriteMemory)) != 0
            ? kLargeCopyBuffer
            : kSmallCopyBuffer;
    MemorySanitising sanitising;
    sanitising.environment = snapshot.environment;
    sanitising.keepEnvironment = options.includeEnvironment;
    sanitising.filterStacks = (options.type & kDumpFilterMemory) != 0;
    // These spans point into plan and the snapshot, and the copier keeps sanitising by reference,
    // so none of them may go out of scope before BuildMinidump returns.
    sanitising.stacks = plan.stacks;
    sanitising.mappings = snapshot.maps.Mappings();
    MemoryCopier copier(&file, *snapshot.memory, sanitising,
                        static_cast<char*>(arena->allocate(copySize, 64)), copySize);

    // Space for the header is reserved at the start of the file and filled in by WriteHeader at
    // the end.
    directory.ReserveHeader();
    WriteSystemInfoStream(&file, &directory, *snapshot.facts);
    WriteMiscInfoStream(&file, &directory, snapshot.pid, snapshot.times,
                        snapshot.facts->clockTicksPerSecond);
    WriteLinuxStreams(&file, &directory, snapshot, options.includeEnvironment, arena, missing);
    WriteModuleListStream(&file, &directory, *snapshot.modules,
                          (options.type & kDumpFilterModulePaths) != 0, arena);
    std::pmr::vector<PlacedRange> placed(arena);
    // The memory list is written before the thread list so that the thread records can take their
    // stacks' RVAs from placed.
    WriteMemoryListStream(&file, &directory, &copier, plan.ranges, &placed, missing);
    WriteThreadListStream(&file, &directory, snapshot.threads, plan.stacks, placed, arena);
    if (snapshot.exception != nullptr) {
        WriteExceptionStream(&file, &directory, *snapshot.exception, snapshot.exceptionThread,
                             snapshot.exceptionContext);
    }
    // Written last because its data runs from its recorded base to the end of the file.
    WriteMemory64ListStream(&file, &directory, &copier, plan.large);
    directory.WriteHeader(options.type, static_cast<std::uint32_t>(time(nullptr)));
    // Success depends only on the file's state; unreadable files and dropped ranges are reported
    // through missing instead.
    return file.Ok();
}

}  // namespace nvse::platform
