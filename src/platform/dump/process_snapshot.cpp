/*
 * Fills a ProcessSnapshot from a SnapshotSource in a fixed order. It first copies the source's
 * pointers, then parses the maps file and takes the environment range and the CPU and boot times
 * from stat files. When asked, it also collects the start addresses of mappings marked "dd" in
 * smaps, then copies the captured threads and puts in the faulting thread's registers from its
 * ucontext. Each /proc file is read into an arena-backed vector by AppendFileContents and parsed
 * in place through string_view helpers. An unreadable maps file or ucontext is added to missing,
 * while an unreadable stat or smaps file only leaves the defaults in place.
 */
#include "platform/dump/process_snapshot.h"

#include <string_view>

namespace nvse::platform {
namespace {

// Consumes lowercase hex digits from the front of text, so an uppercase letter stops it. For
// example, "7f00-7f10 r-xp" gives 0x7f00 and leaves "-7f10 r-xp". A text that does not start with
// a hex digit gives 0 and loses nothing, and digits past the sixteenth shift the high bits out.
std::uint64_t ParseHexPrefix(std::string_view& text) {
    std::uint64_t value = 0;
    std::size_t used = 0;
    for (; used < text.size(); ++used) {
        const char c = text[used];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) {
            break;
        }
        value = (value << 4) | static_cast<std::uint64_t>(digit);
    }
    text.remove_prefix(used);
    return value;
}

// "<directory><leaf>" into buffer, cut to fit.
void JoinPath(char* buffer, std::size_t size, const char* directory, const char* leaf) {
    // Copies each part in turn but always keeps one byte for the terminating NUL, so a long
    // directory is cut and can push the leaf out entirely.
    std::size_t at = 0;
    for (const char* part : {directory, leaf}) {
        for (; *part != '\0' && at + 1 < size; ++part) {
            buffer[at++] = *part;
        }
    }
    buffer[at] = '\0';
}

// Stops at the first non-digit, so "123 456" gives 123 and an empty or non-numeric text gives 0;
// there is no overflow check.
std::uint64_t ParseDecimal(std::string_view text) {
    std::uint64_t number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        number = number * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return number;
}

// The space-separated field number index (1-based as in proc(5)) of /proc/<pid>/stat.
std::uint64_t StatField(std::string_view stat, int index) {
    // Counting starts after the last ')' because field 2, the command name in parentheses, may
    // itself hold spaces and ')'. For "1 (a b) S 0 7" with index 4, the rest is " S 0 7"; field 3
    // strips to "S 0 7" and drops "S", and field 4 strips to "0 7" and parses "0". An index below
    // 3 skips the loop and gives 0.
    const std::size_t close = stat.rfind(')');
    if (close == std::string_view::npos) {
        return 0;
    }
    stat.remove_prefix(close + 1);
    // The last field has no following space, so find gives npos and substr runs to the end of the
    // text; a trailing newline is harmless because ParseDecimal stops at it. A field that is
    // missing gives 0.
    for (int field = 3; field <= index; ++field) {
        while (!stat.empty() && stat.front() == ' ') {
            stat.remove_prefix(1);
        }
        const std::size_t end = stat.find(' ');
        if (field == index) {
            return ParseDecimal(stat.substr(0, end));
        }
        if (end == std::string_view::npos) {
            return 0;
        }
        stat.remove_prefix(end);
    }
    return 0;
}

void ReadMaps(const SnapshotSource& source, ProcessSnapshot* snapshot, MissingList* missing) {
    char path[96];
    JoinPath(path, sizeof path, source.procDir, "/maps");
    // A failed load is only recorded, and the remaining steps still run because none of them reads
    // the maps.
    if (!snapshot->maps.Load(path)) {
        missing->Add("memory map (/proc maps unreadable)");
    }
}

// The environment's place comes from the process whose files procDir names; the times always
// from the target itself (a helper's copy has its own times).
void ReadStatFacts(const SnapshotSource& source, std::pmr::memory_resource* arena,
                   ProcessSnapshot* snapshot) {
    char path[96];
    JoinPath(path, sizeof path, source.procDir, "/stat");
    std::pmr::vector<char> stat(arena);
    if (AppendFileContents(path, &stat, 4096)) {
        const std::string_view text(stat.data(), stat.size());
        // Fields 50 and 51 are env_start and env_end in proc(5); a stat file too short to hold
        // them gives the range {0, 0}.
        snapshot->environment = {StatField(text, 50), StatField(text, 51)};
    }
    // The path buffer is reused for "/proc/<pid>/stat" whatever procDir is. The vector is cleared
    // because AppendFileContents appends, and without the clear the second file would follow the
    // first one's text.
    FormatWithNumber(path, sizeof path, "/proc/", static_cast<std::uint64_t>(source.pid), "/stat");
    stat.clear();
    if (AppendFileContents(path, &stat, 4096)) {
        const std::string_view text(stat.data(), stat.size());
        // In proc(5) these are utime, stime and starttime, all counted in clock ticks.
        snapshot->times.userTicks = StatField(text, 14);
        snapshot->times.systemTicks = StatField(text, 15);
        snapshot->times.startTicks = StatField(text, 22);
    }
    std::pmr::vector<char> systemStat(arena);
    if (AppendFileContents("/proc/stat", &systemStat, 1 << 20)) {
        const std::string_view text(systemStat.data(), systemStat.size());
        // The leading newline anchors the match to the start of a line, and at + 7 skips that
        // newline plus "btime ". When the line is absent, bootTime keeps its previous value.
        const std::size_t at = text.find("\nbtime ");
        if (at != std::string_view::npos) {
            snapshot->times.bootTime = ParseDecimal(text.substr(at + 7));
        }
    }
}

// Mappings marked MADV_DONTDUMP ("dd" in smaps VmFlags) are left out of whole-mapping dumps,
// as a core dump leaves them out (sanitizer shadow memory, the dump writer's own arena).
void ReadDontDumpMarks(const SnapshotSource& source, std::pmr::memory_resource* arena,
                       ProcessSnapshot* snapshot) {
    char path[96];
    JoinPath(path, sizeof path, source.procDir, "/smaps");
    std::pmr::vector<char> smaps(arena);
    // When smaps cannot be read there are no marks, so whole-mapping dumps include every mapping.
    if (!AppendFileContents(path, &smaps, std::size_t{1} << 30)) {
        return;
    }
    // In smaps, each mapping's "start-end ..." header is followed by its key lines, so
    // currentStart always holds the most recent header's start and each VmFlags line is credited
    // to it.
    std::string_view rest(smaps.data(), smaps.size());
    std::uint64_t currentStart = 0;
    while (!rest.empty()) {
        const std::size_t newline = rest.find('\n');
        std::string_view line = rest.substr(0, newline);
        // A last line without a newline uses up the rest, which ends the loop.
        rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
        if (line.starts_with("VmFlags:")) {
            line.remove_prefix(8);
            // The flags are two-letter codes separated by spaces. The loop steps by 3 and the
            // inner loop skips any extra spaces. For " rd wr dd", at moves from 0 to 1 ("rd"),
            // then to 4 ("wr"), then to 7 ("dd").
            for (std::size_t at = 0; at + 2 <= line.size(); at += 3) {
                while (at < line.size() && line[at] == ' ') {
                    ++at;
                }
                if (line.substr(at, 2) == "dd") {
                    snapshot->dontDumpStarts.push_back(currentStart);
                }
            }
            continue;
        }
        // Only a line whose hex prefix is directly followed by '-' counts as a header; key lines
        // such as "Rss:" stop at their first letter and are ignored.
        std::string_view header = line;
        const std::uint64_t start = ParseHexPrefix(header);
        if (!header.empty() && header.front() == '-') {
            currentStart = start;
        }
    }
}

// The faulting thread is shown where it faulted (its ucontext), not inside the handler that
// waits for the dump.
void PlaceExceptionContext(const SnapshotSource& source, ProcessSnapshot* snapshot,
                           MissingList* missing) {
    // Without an exception the captured registers are left as they are and exceptionContext keeps
    // its initial value.
    if (source.exception == nullptr) {
        return;
    }
    CapturedThread* faulting = nullptr;
    // The loop runs to the end, so if a tid appears twice the last match is used.
    for (CapturedThread& thread : snapshot->threads) {
        if (thread.tid == source.exceptionThread) {
            faulting = &thread;
        }
    }
    const std::uint64_t address = source.exceptionContextAddress;
    // There are three outcomes. If the ucontext is read, it replaces the faulting thread's
    // registers or is added as a new thread. If it is unreadable, that is recorded and the
    // captured registers are used instead. If the address is 0, the captured registers are used
    // without a note.
    const bool haveContext =
        address != 0 && ContextFromUcontext(*source.memory, address, &snapshot->exceptionContext);
    if (address != 0 && !haveContext) {
        missing->Add("exception context (unreadable ucontext)");
    }
    // When neither a context nor a captured faulting thread exists, exceptionContext stays
    // zero-initialised.
    if (!haveContext) {
        if (faulting != nullptr) {
            snapshot->exceptionContext = faulting->context;
        }
        return;
    }
    if (faulting != nullptr) {
        faulting->context = snapshot->exceptionContext;
        return;
    }
    // The faulting thread is not among the captured threads, so it is appended with only its tid
    // and context, and the dump still lists it.
    CapturedThread added;
    added.tid = source.exceptionThread;
    added.context = snapshot->exceptionContext;
    snapshot->threads.push_back(added);
}

}  // namespace

void ReadProcessSnapshot(const SnapshotSource& source, std::pmr::memory_resource* arena,
                         ProcessSnapshot* snapshot, MissingList* missing) {
    // Only the pointers are copied, so what they point to must outlive every use of the snapshot.
    snapshot->pid = source.pid;
    snapshot->procDir = source.procDir;
    snapshot->memory = source.memory;
    snapshot->modules = source.modules;
    snapshot->facts = source.facts;
    snapshot->exception = source.exception;
    snapshot->exceptionThread = source.exceptionThread;
    ReadMaps(source, snapshot, missing);
    ReadStatFacts(source, arena, snapshot);
    if (source.wantDontDumpMarks) {
        ReadDontDumpMarks(source, arena, snapshot);
    }
    // This must come before PlaceExceptionContext, which edits or appends to snapshot->threads.
    snapshot->threads.assign(source.threads.begin(), source.threads.end());
    PlaceExceptionContext(source, snapshot, missing);
}

}  // namespace nvse::platform
