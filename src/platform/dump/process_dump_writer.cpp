// WriteMinidumpOfProcess (declared in minidump_writer.h): the dump of another process, read
// from outside with ptrace and process_vm_readv while its threads are stopped.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "common/unique_fd.h"
#include "platform/dump/dump_arena.h"
#include "platform/dump/dump_file.h"
#include "platform/dump/minidump_builder.h"
#include "platform/dump/minidump_writer.h"
#include "platform/dump/process_memory.h"
#include "platform/dump/process_snapshot.h"
#include "platform/dump/system_facts.h"
#include "platform/dump/thread_capture.h"
#include "platform/modules/process_modules.h"

namespace nvse::platform {
namespace {

// Uses the symbolic errno name when one is known, and otherwise the number, as in "error 4242".
std::string ErrorName(int error) {
    const char* name = strerrorname_np(error);
    return name != nullptr ? name : "error " + std::to_string(error);
}

// Removes the newly created file so that a refused dump leaves nothing behind, and returns written
// false with the reason as one line.
DumpResult Refused(const std::string& path, const std::string& why) {
    unlink(path.c_str());
    DumpResult result;
    result.missing = why + "\n";
    return result;
}

// Gathers the host facts and points the snapshot source at the target's /proc directory and its
// memory. It reads the snapshot from the stopped threads and then builds the file. Gaps along the
// way only add to missing; the return value is the builder's.
bool BuildOfStoppedProcess(int fd, const ProcessDumpOptions& options, const ThreadStopper& stopper,
                           const std::vector<LoadedModule>& modules, DumpArena* arena,
                           MissingList* missing) {
    DumpSystemFacts facts;
    GatherDumpSystemFacts(&facts);
    char procDir[48];
    FormatWithNumber(procDir, sizeof procDir, "/proc/", static_cast<std::uint64_t>(options.pid),
                     "");
    const MemoryReader reader(options.pid);
    SnapshotSource source;
    source.pid = options.pid;
    source.procDir = procDir;
    source.memory = &reader;
    source.threads = stopper.Threads();
    source.modules = &modules;
    source.facts = &facts;
    // The exception stream is filled in only for a nonzero crashingThread, and contextAddress is
    // passed on as given.
    if (options.crashingThread != 0) {
        source.exception = &options.exception;
        source.exceptionThread = options.crashingThread;
        source.exceptionContextAddress = options.contextAddress;
    }
    // Don't-dump marks are wanted only when the type asks for full or private read-write memory.
    source.wantDontDumpMarks =
        (options.type & (kDumpWithFullMemory | kDumpWithPrivateReadWriteMemory)) != 0;
    ProcessSnapshot snapshot(arena);
    ReadProcessSnapshot(source, arena, &snapshot, missing);
    BuildOptions build;
    build.type = options.type;
    build.includeEnvironment = options.includeEnvironment;
    return BuildMinidump(fd, snapshot, build, arena, missing);
}

DumpResult WriteOpened(const std::string& path, int fd, const ProcessDumpOptions& options) {
    std::optional<DumpArena> arena;
    ReserveDumpArena(&arena);
    if (!arena->IsValid()) {
        return Refused(path, "the dump (no memory for the writer)");
    }
    // The threads stay stopped while the dump is written and go on when stopper ends.
    ThreadStopper stopper(options.pid, &*arena);
    // The limit bounds the stopping of all threads together; threads that miss it are counted
    // rather than failing the dump.
    stopper.SetStopTimeLimit(options.timeoutMilliseconds);
    int error = 0;
    // Only a complete failure to trace refuses the dump, and error names the cause.
    if (!stopper.StopAll(&error)) {
        return Refused(path, "the dump (process " + std::to_string(options.pid) +
                                 " cannot be traced): " + ErrorName(error));
    }
    MissingList missing;
    if (stopper.UnstoppedCount() > 0) {
        missing.Add("threads that did not stop in time");
    }
    const std::vector<LoadedModule> modules = EnumerateModulesOfProcess(options.pid);
    // An empty module list is noted, but the dump goes on.
    if (modules.empty()) {
        missing.Add("the module list (the process's images could not be read)");
    }
    // The callback runs while the target's threads are still stopped, before any stream is
    // written.
    if (options.moduleCallback != nullptr) {
        for (const LoadedModule& module : modules) {
            options.moduleCallback(options.callbackParameter, module);
        }
    }
    DumpResult result;
    result.written = BuildOfStoppedProcess(fd, options, stopper, modules, &*arena, &missing);
    // missing is returned whether or not the build succeeded.
    result.missing = missing.Text();
    return result;
}

}  // namespace

DumpResult WriteMinidumpOfProcess(const std::string& path, const ProcessDumpOptions& options) {
    // A pid of 0, a negative pid and this process itself are rejected before any file is created.
    if (options.pid <= 0 || options.pid == getpid()) {
        DumpResult result;
        result.missing = "the dump (process " + std::to_string(options.pid) +
                         " is not another process; WriteMinidump dumps this one)\n";
        return result;
    }
    const common::UniqueFd file(CreateDumpFile(path.c_str()));
    if (file.Get() < 0) {
        DumpResult result;
        result.missing = "the dump file (" + ErrorName(errno) + ")\n";
        return result;
    }
    // An allocation failure anywhere in the writing lands here, and the partly written file stays
    // in place, unlike in the refused cases.
    try {
        return WriteOpened(path, file.Get(), options);
    } catch (const std::bad_alloc&) {
        DumpResult result;
        result.missing = "the rest of the dump (out of memory)\n";
        return result;
    }
}

}  // namespace nvse::platform
