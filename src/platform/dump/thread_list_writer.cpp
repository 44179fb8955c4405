/*
 * Writes the thread list stream. Each thread's context is written first and its file offset kept,
 * before Begin, so the stream body holds only the count and the fixed-size records. Each record
 * then points at its context and at the copy of the thread's stack that the memory list placed in
 * the file. A thread whose stack has no placed copy gets zeros for its stack address, size and
 * offset.
 */
#include "platform/dump/thread_list_writer.h"

namespace nvse::platform {
namespace {

// Returns the first placed range that holds the whole stack, or null; a stack spread over two
// placed ranges matches neither.
const PlacedRange* PlacedHolding(std::span<const PlacedRange> placed, const AddressRange& range) {
    for (const PlacedRange& candidate : placed) {
        if (candidate.start <= range.start && range.end <= candidate.end) {
            return &candidate;
        }
    }
    return nullptr;
}

}  // namespace

void WriteThreadListStream(DumpFile* file, StreamDirectory* directory,
                           std::span<const CapturedThread> threads,
                           std::span<const AddressRange> stacks,
                           std::span<const PlacedRange> placed, std::pmr::memory_resource* arena) {
    std::pmr::vector<std::uint32_t> contexts(arena);
    for (const CapturedThread& thread : threads) {
        contexts.push_back(WriteContext(file, thread.context));
    }
    directory->Begin();
    file->U32(static_cast<std::uint32_t>(threads.size()));
    for (std::size_t i = 0; i < threads.size(); ++i) {
        // When stacks is shorter than threads, the threads past its end get an empty range and so
        // no stack.
        const AddressRange stack = i < stacks.size() ? stacks[i] : AddressRange{};
        const PlacedRange* holder =
            stack.start < stack.end ? PlacedHolding(placed, stack) : nullptr;
        file->U32(static_cast<std::uint32_t>(threads[i].tid));
        file->U32(0);  // suspend count
        file->U32(0);  // priority class
        file->U32(0);  // priority
        file->U64(threads[i].threadPointer);
        file->U64(holder != nullptr ? stack.start : 0);
        file->U32(holder != nullptr ? static_cast<std::uint32_t>(stack.end - stack.start) : 0);
        // The offset is taken inside the placed copy: with holder start 0x1000 at offset 0x400 and
        // stack start 0x1800, the stack lies at 0x400 + 0x800 = 0xC00.
        file->U32(holder != nullptr
                      ? static_cast<std::uint32_t>(holder->rva + (stack.start - holder->start))
                      : 0);
        file->U32(sizeof(minidump::ContextAmd64));
        file->U32(contexts[i]);
    }
    directory->End(minidump::kThreadListStream);
}

}  // namespace nvse::platform
