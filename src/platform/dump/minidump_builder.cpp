#include "platform/dump/minidump_builder.h"

#include <signal.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/dump/dump_file.h"
#include "platform/dump/minidump_format.h"
#include "platform/system/system_info.h"

namespace nvse::platform {
namespace {

using minidump::ContextAmd64;

constexpr std::size_t kMaxStreams = 16;
constexpr std::uint64_t kRedZone = 128;
constexpr std::uint64_t kInstructionVicinity = 256;
constexpr std::uint64_t kIndirectBefore = 256;
constexpr std::uint64_t kIndirectAfter = 768;
constexpr std::uint64_t kThreadDataSpan = 4096;
constexpr std::size_t kWriteBufferSize = 256 * 1024;
constexpr std::size_t kSmallCopyBuffer = kDumpStackLimit;
constexpr std::size_t kLargeCopyBuffer = 4 * 1024 * 1024;
constexpr std::uint64_t kMaxRva = 0xFFFFFFFFu;

struct Range {
    std::uint64_t start;
    std::uint64_t end;
};

struct PlacedRange {
    std::uint64_t start;
    std::uint64_t end;
    std::uint64_t rva;
};

struct DirectoryEntry {
    std::uint32_t type;
    std::uint32_t size;
    std::uint32_t rva;
};

bool IsKernelSpecial(const Mapping& mapping) {
    const std::string_view path = mapping.path;
    return path == "[vvar]" || path == "[vvar_vclock]" || path == "[vsyscall]" ||
           (path.starts_with("/dev/") && !path.starts_with("/dev/zero"));
}

bool IsAnonymous(const Mapping& mapping) {
    const std::string_view path = mapping.path;
    return path.empty() || path.front() == '[' || path.starts_with("/dev/zero") ||
           path.starts_with("/SYSV");
}

bool WantedForFullMemory(const Mapping& mapping) {
    return mapping.readable && !IsKernelSpecial(mapping) &&
           (mapping.isPrivate || IsAnonymous(mapping));
}

bool WantedForPrivateReadWrite(const Mapping& mapping) {
    return WantedForFullMemory(mapping) && mapping.writable;
}

std::uint64_t ReadU64(const char* bytes) {
    std::uint64_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// Decodes one UTF-8 character at text[*at]; malformed input gives U+FFFD.
char32_t NextCodePoint(std::string_view text, std::size_t* at) {
    const auto lead = static_cast<unsigned char>(text[(*at)++]);
    if (lead < 0x80) {
        return lead;
    }
    int extra = lead >= 0xF0 && lead < 0xF5 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : -1;
    if (extra < 0 || lead >= 0xF5) {
        return 0xFFFD;
    }
    char32_t value = lead & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
        if (*at >= text.size() || (static_cast<unsigned char>(text[*at]) & 0xC0) != 0x80) {
            return 0xFFFD;
        }
        value = (value << 6) | (static_cast<unsigned char>(text[(*at)++]) & 0x3F);
    }
    const bool overlong = (extra == 2 && value < 0x800) || (extra == 3 && value < 0x10000);
    if (overlong || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return 0xFFFD;
    }
    return value;
}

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
    std::size_t at = 0;
    for (const char* part : {directory, leaf}) {
        for (; *part != '\0' && at + 1 < size; ++part) {
            buffer[at++] = *part;
        }
    }
    buffer[at] = '\0';
}

std::string_view BaseName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The space-separated field number index (1-based as in proc(5)) of /proc/<pid>/stat.
std::uint64_t StatField(std::string_view stat, int index) {
    const std::size_t close = stat.rfind(')');
    if (close == std::string_view::npos) {
        return 0;
    }
    stat.remove_prefix(close + 1);
    for (int field = 3; field <= index; ++field) {
        while (!stat.empty() && stat.front() == ' ') {
            stat.remove_prefix(1);
        }
        std::size_t end = stat.find(' ');
        std::string_view value = stat.substr(0, end);
        if (field == index) {
            std::uint64_t number = 0;
            for (char c : value) {
                if (c < '0' || c > '9') {
                    break;
                }
                number = number * 10 + static_cast<std::uint64_t>(c - '0');
            }
            return number;
        }
        if (end == std::string_view::npos) {
            return 0;
        }
        stat.remove_prefix(end);
    }
    return 0;
}

class Builder {
  public:
    Builder(int fd, const DumpRequest& request, std::pmr::memory_resource* arena,
            MissingList* missing)
        : request_(request),
          arena_(arena),
          missing_(missing),
          writeBuffer_(static_cast<char*>(arena->allocate(kWriteBufferSize, 64))),
          file_(fd, writeBuffer_, kWriteBufferSize),
          maps_(arena),
          dontDump_(arena),
          threads_(arena),
          stacks_(arena),
          small_(arena),
          placed_(arena),
          large_(arena) {}

    bool Run();

  private:
    void LoadProcessFacts();
    void LoadDontDumpRanges();
    void PrepareThreads();
    void PlanMemory();
    void AddClipped(std::uint64_t start, std::uint64_t end);
    void AddIndirectMemory();
    void AddDataSegments();
    void AddLargeMappings();
    void MergeSmallRanges();

    void BeginStream() {
        file_.AlignTo(8);
        streamStart_ = file_.Position();
    }
    void EndStream(std::uint32_t type);
    void WriteSystemInfo();
    void WriteMiscInfo();
    void WriteFileStream(std::uint32_t type, const char* path, const char* fallback = nullptr);
    void WriteLinuxStreams();
    std::uint32_t WriteString(std::string_view utf8);
    void WriteModuleList();
    void CopyMemory(std::uint64_t start, std::uint64_t end, bool sparse = false);
    void Sanitise(std::uint64_t address, char* data, std::size_t size) const;
    void WriteMemoryList();
    std::uint32_t WriteContext(const ContextAmd64& context);
    const PlacedRange* PlacedHolding(const Range& range) const;
    void WriteThreadList();
    void WriteException();
    void WriteMemory64List();
    void WriteHeader();

    const DumpRequest& request_;
    std::pmr::memory_resource* arena_;
    MissingList* missing_;
    char* writeBuffer_;
    DumpFile file_;
    ProcessMaps maps_;
    std::pmr::vector<Range> dontDump_;
    std::pmr::vector<CapturedThread> threads_;
    std::pmr::vector<Range> stacks_;  // one per thread; empty when its stack is not mapped
    std::pmr::vector<Range> small_;   // the memory list
    std::pmr::vector<PlacedRange> placed_;
    std::pmr::vector<Range> large_;  // the Memory64 list
    char* copyBuffer_ = nullptr;
    std::size_t copyBufferSize_ = 0;
    Range environment_{0, 0};
    std::uint64_t userTicks_ = 0, systemTicks_ = 0, startTicks_ = 0, bootTime_ = 0;
    ContextAmd64 exceptionContext_{};
    DirectoryEntry directory_[kMaxStreams] = {};
    std::size_t streamCount_ = 0;
    std::uint64_t streamStart_ = 0;
};

bool Builder::Run() {
    LoadProcessFacts();
    PrepareThreads();
    PlanMemory();
    file_.Zeros(minidump::kHeaderSize + kMaxStreams * minidump::kDirectoryEntrySize);
    WriteSystemInfo();
    WriteMiscInfo();
    WriteLinuxStreams();
    WriteModuleList();
    WriteMemoryList();
    WriteThreadList();
    WriteException();
    WriteMemory64List();
    file_.Flush();
    WriteHeader();
    return file_.Ok();
}

void Builder::LoadProcessFacts() {
    char path[96];
    JoinPath(path, sizeof path, request_.procDir, "/maps");
    if (!maps_.Load(path)) {
        missing_->Add("memory map (/proc maps unreadable)");
    }
    JoinPath(path, sizeof path, request_.procDir, "/stat");
    std::pmr::vector<char> stat(arena_);
    if (AppendFileContents(path, &stat, 4096)) {
        const std::string_view text(stat.data(), stat.size());
        environment_ = {StatField(text, 50), StatField(text, 51)};
    }
    FormatWithNumber(path, sizeof path, "/proc/", static_cast<std::uint64_t>(request_.pid),
                     "/stat");
    stat.clear();
    if (AppendFileContents(path, &stat, 4096)) {
        const std::string_view text(stat.data(), stat.size());
        userTicks_ = StatField(text, 14);
        systemTicks_ = StatField(text, 15);
        startTicks_ = StatField(text, 22);
    }
    std::pmr::vector<char> systemStat(arena_);
    if (AppendFileContents("/proc/stat", &systemStat, 1 << 20)) {
        const std::string_view text(systemStat.data(), systemStat.size());
        const std::size_t at = text.find("\nbtime ");
        if (at != std::string_view::npos) {
            for (std::size_t i = at + 7; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
                bootTime_ = bootTime_ * 10 + static_cast<std::uint64_t>(text[i] - '0');
            }
        }
    }
}

// Mappings marked MADV_DONTDUMP ("dd" in smaps VmFlags) are left out of the Memory64 list,
// as a core dump leaves them out (sanitizer shadow memory, the dump writer's own arena).
void Builder::LoadDontDumpRanges() {
    char path[96];
    JoinPath(path, sizeof path, request_.procDir, "/smaps");
    std::pmr::vector<char> smaps(arena_);
    if (!AppendFileContents(path, &smaps, std::size_t{1} << 30)) {
        return;
    }
    std::string_view rest(smaps.data(), smaps.size());
    std::uint64_t currentStart = 0;
    while (!rest.empty()) {
        const std::size_t newline = rest.find('\n');
        std::string_view line = rest.substr(0, newline);
        rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
        if (line.starts_with("VmFlags:")) {
            line.remove_prefix(8);
            for (std::size_t at = 0; at + 2 <= line.size(); at += 3) {
                while (at < line.size() && line[at] == ' ') {
                    ++at;
                }
                if (line.substr(at, 2) == "dd") {
                    dontDump_.push_back({currentStart, 0});
                }
            }
            continue;
        }
        std::string_view header = line;
        const std::uint64_t start = ParseHexPrefix(header);
        if (!header.empty() && header.front() == '-') {
            currentStart = start;
        }
    }
}

void Builder::PrepareThreads() {
    threads_.assign(request_.threads, request_.threads + request_.threadCount);
    if (request_.exception == nullptr) {
        return;
    }
    CapturedThread* calling = nullptr;
    for (CapturedThread& thread : threads_) {
        if (thread.tid == request_.callingThread) {
            calling = &thread;
        }
    }
    const auto contextAddress = reinterpret_cast<std::uint64_t>(request_.exception->context);
    const bool haveContext =
        contextAddress != 0 &&
        ContextFromUcontext(*request_.memory, contextAddress, &exceptionContext_);
    if (contextAddress != 0 && !haveContext) {
        missing_->Add("exception context (unreadable ucontext)");
    }
    if (!haveContext) {
        if (calling != nullptr) {
            exceptionContext_ = calling->context;
        }
        return;
    }
    // The faulting thread is shown where it faulted, not inside the crash handler.
    if (calling != nullptr) {
        calling->context = exceptionContext_;
        return;
    }
    CapturedThread faulting;
    faulting.tid = request_.callingThread;
    faulting.context = exceptionContext_;
    threads_.push_back(faulting);
}

void Builder::AddClipped(std::uint64_t start, std::uint64_t end) {
    for (const Mapping& mapping : maps_.Mappings()) {
        const std::uint64_t from = std::max(start, mapping.start);
        const std::uint64_t to = std::min(end, mapping.end);
        if (from < to && mapping.readable && !IsKernelSpecial(mapping)) {
            small_.push_back({from, to});
        }
    }
}

void Builder::PlanMemory() {
    copyBufferSize_ = (request_.type & (kDumpWithFullMemory | kDumpWithPrivateReadWriteMemory))
                          ? kLargeCopyBuffer
                          : kSmallCopyBuffer;
    copyBuffer_ = static_cast<char*>(arena_->allocate(copyBufferSize_, 64));
    stacks_.reserve(threads_.size());
    for (const CapturedThread& thread : threads_) {
        const std::uint64_t sp = thread.context.rsp;
        const Mapping* mapping = maps_.Find(sp);
        if (mapping == nullptr || !mapping->readable) {
            stacks_.push_back({0, 0});
            continue;
        }
        const std::uint64_t low = sp >= kRedZone ? ((sp - kRedZone) & ~std::uint64_t{15}) : 0;
        const std::uint64_t start = std::max(mapping->start, low);
        const std::uint64_t end = std::min<std::uint64_t>(mapping->end, start + kDumpStackLimit);
        stacks_.push_back({start, end});
        small_.push_back({start, end});
        if ((request_.type & kDumpWithProcessThreadData) && thread.threadPointer != 0) {
            const std::uint64_t tp = thread.threadPointer;
            AddClipped(tp > kThreadDataSpan ? tp - kThreadDataSpan : 0, tp + kThreadDataSpan);
        }
    }
    if (request_.exception != nullptr) {
        const std::uint64_t pc = exceptionContext_.rip;
        AddClipped(pc > kInstructionVicinity ? pc - kInstructionVicinity : 0,
                   pc + kInstructionVicinity);
    }
    for (const Mapping& mapping : maps_.Mappings()) {
        if (mapping.path == "[vdso]" && mapping.readable) {
            small_.push_back({mapping.start, mapping.end});
        }
    }
    if (request_.type & kDumpWithIndirectlyReferencedMemory) {
        AddIndirectMemory();
    }
    if (request_.type & kDumpWithDataSegs) {
        AddDataSegments();
    }
    if (request_.type & (kDumpWithFullMemory | kDumpWithPrivateReadWriteMemory)) {
        LoadDontDumpRanges();
        AddLargeMappings();
    }
    MergeSmallRanges();
}

void Builder::AddIndirectMemory() {
    std::uint64_t total = 0;
    for (const Range& stack : stacks_) {
        const std::size_t size = static_cast<std::size_t>(stack.end - stack.start);
        if (size == 0) {
            continue;
        }
        request_.memory->ReadFilling(stack.start, copyBuffer_, size);
        for (std::size_t at = 0; at + 8 <= size && total < kDumpIndirectLimit; at += 8) {
            const std::uint64_t value = ReadU64(copyBuffer_ + at);
            if (value >= stack.start && value < stack.end) {
                continue;
            }
            const Mapping* target = maps_.Find(value);
            if (target == nullptr || !target->readable || target->executable ||
                IsKernelSpecial(*target)) {
                continue;
            }
            const std::uint64_t from =
                std::max(target->start, value > kIndirectBefore ? value - kIndirectBefore : 0);
            const std::uint64_t to = std::min(target->end, value + kIndirectAfter);
            small_.push_back({from, to});
            total += to - from;
        }
    }
}

void Builder::AddDataSegments() {
    for (const LoadedModule& module : *request_.modules) {
        for (const AddressRange& segment : module.writableSegments) {
            AddClipped(segment.start, segment.end);
        }
    }
}

void Builder::AddLargeMappings() {
    const bool full = (request_.type & kDumpWithFullMemory) != 0;
    for (const Mapping& mapping : maps_.Mappings()) {
        const bool wanted =
            full ? WantedForFullMemory(mapping) : WantedForPrivateReadWrite(mapping);
        const bool excluded = std::any_of(dontDump_.begin(), dontDump_.end(),
                                          [&](const Range& r) { return r.start == mapping.start; });
        if (wanted && !excluded) {
            large_.push_back({mapping.start, mapping.end});
        }
    }
}

void Builder::MergeSmallRanges() {
    std::sort(small_.begin(), small_.end(),
              [](const Range& a, const Range& b) { return a.start < b.start; });
    std::size_t kept = 0;
    for (const Range& range : small_) {
        if (range.start >= range.end) {
            continue;
        }
        if (kept > 0 && range.start <= small_[kept - 1].end) {
            small_[kept - 1].end = std::max(small_[kept - 1].end, range.end);
            continue;
        }
        small_[kept++] = range;
    }
    small_.resize(kept);
}

void Builder::EndStream(std::uint32_t type) {
    if (streamCount_ >= kMaxStreams || streamStart_ > kMaxRva) {
        return;
    }
    directory_[streamCount_++] = {type, static_cast<std::uint32_t>(file_.Position() - streamStart_),
                                  static_cast<std::uint32_t>(streamStart_)};
}

void Builder::WriteSystemInfo() {
    const DumpSystemFacts& facts = *request_.facts;
    std::string_view text = facts.systemText;
    const std::uint32_t csdRva = WriteString(text);
    BeginStream();
    file_.U16(minidump::kArchitectureAmd64);
    file_.U16(facts.processorLevel);
    file_.U16(facts.processorRevision);
    file_.U8(static_cast<std::uint8_t>(std::min<std::uint32_t>(facts.processorCount, 255)));
    file_.U8(1);  // a workstation
    file_.U32(facts.kernel[0]);
    file_.U32(facts.kernel[1]);
    file_.U32(facts.kernel[2]);
    file_.U32(minidump::kPlatformLinux);
    file_.U32(csdRva);
    file_.U16(0);  // suite mask
    file_.U16(0);
    file_.U32(facts.vendor[0]);
    file_.U32(facts.vendor[1]);
    file_.U32(facts.vendor[2]);
    file_.U32(facts.versionInfo);
    file_.U32(facts.featureInfo);
    file_.U32(facts.amdExtended);
    EndStream(minidump::kSystemInfoStream);
}

void Builder::WriteMiscInfo() {
    const std::uint64_t ticks =
        request_.facts->clockTicksPerSecond > 0
            ? static_cast<std::uint64_t>(request_.facts->clockTicksPerSecond)
            : 100;
    BeginStream();
    file_.U32(minidump::kMiscInfoSize);
    file_.U32(minidump::kMiscInfoProcessId | minidump::kMiscInfoProcessTimes);
    file_.U32(static_cast<std::uint32_t>(request_.pid));
    file_.U32(static_cast<std::uint32_t>(bootTime_ + startTicks_ / ticks));
    file_.U32(static_cast<std::uint32_t>(userTicks_ / ticks));
    file_.U32(static_cast<std::uint32_t>(systemTicks_ / ticks));
    EndStream(minidump::kMiscInfoStream);
}

void Builder::WriteFileStream(std::uint32_t type, const char* path, const char* fallback) {
    std::pmr::vector<char> contents(arena_);
    if (!AppendFileContents(path, &contents, std::size_t{64} << 20) &&
        (fallback == nullptr || !AppendFileContents(fallback, &contents, std::size_t{64} << 20))) {
        missing_->Add(path, 0);
        return;
    }
    BeginStream();
    file_.Write(contents.data(), contents.size());
    EndStream(type);
}

void Builder::WriteLinuxStreams() {
    char path[96];
    auto procFile = [&](const char* leaf) {
        JoinPath(path, sizeof path, request_.procDir, leaf);
        return path;
    };
    WriteFileStream(minidump::kLinuxCpuInfo, "/proc/cpuinfo");
    char statusPath[64];
    FormatWithNumber(statusPath, sizeof statusPath, "/proc/",
                     static_cast<std::uint64_t>(request_.pid), "/status");
    WriteFileStream(minidump::kLinuxProcStatus, statusPath);
    WriteFileStream(minidump::kLinuxLsbRelease, "/etc/lsb-release", "/etc/os-release");
    WriteFileStream(minidump::kLinuxCmdLine, procFile("/cmdline"));
    if (request_.includeEnvironment) {
        WriteFileStream(minidump::kLinuxEnviron, procFile("/environ"));
    }
    WriteFileStream(minidump::kLinuxAuxv, procFile("/auxv"));
    if (!maps_.Text().empty()) {
        BeginStream();
        file_.Write(maps_.Text().data(), maps_.Text().size());
        EndStream(minidump::kLinuxMaps);
    }
}

// A MINIDUMP_STRING: length in bytes, then UTF-16 text and a terminating zero.
std::uint32_t Builder::WriteString(std::string_view utf8) {
    std::uint32_t units = 0;
    for (std::size_t at = 0; at < utf8.size();) {
        units += NextCodePoint(utf8, &at) >= 0x10000 ? 2 : 1;
    }
    file_.AlignTo(4);
    const std::uint64_t rva = file_.Position();
    file_.U32(units * 2);
    for (std::size_t at = 0; at < utf8.size();) {
        const char32_t c = NextCodePoint(utf8, &at);
        if (c >= 0x10000) {
            file_.U16(static_cast<std::uint16_t>(0xD800 + ((c - 0x10000) >> 10)));
            file_.U16(static_cast<std::uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            file_.U16(static_cast<std::uint16_t>(c));
        }
    }
    file_.U16(0);
    return static_cast<std::uint32_t>(rva);
}

void Builder::WriteModuleList() {
    const std::vector<LoadedModule>& modules = *request_.modules;
    std::pmr::vector<std::uint32_t> names(arena_);
    std::pmr::vector<DirectoryEntry> codeViews(arena_);
    const bool filterPaths = (request_.type & kDumpFilterModulePaths) != 0;
    for (const LoadedModule& module : modules) {
        names.push_back(WriteString(filterPaths ? BaseName(module.path) : module.path));
        if (module.buildId.empty()) {
            codeViews.push_back({0, 0, 0});
            continue;
        }
        file_.AlignTo(4);
        const std::uint64_t rva = file_.Position();
        file_.U32(minidump::kCodeViewElfSignature);
        file_.Write(module.buildId.data(), module.buildId.size());
        codeViews.push_back({0, static_cast<std::uint32_t>(4 + module.buildId.size()),
                             static_cast<std::uint32_t>(rva)});
    }
    BeginStream();
    file_.U32(static_cast<std::uint32_t>(modules.size()));
    for (std::size_t i = 0; i < modules.size(); ++i) {
        const LoadedModule& module = modules[i];
        file_.U64(module.base);
        file_.U32(static_cast<std::uint32_t>(std::min<std::uint64_t>(module.size, UINT32_MAX)));
        file_.U32(ModuleChecksum(module));
        file_.U32(static_cast<std::uint32_t>(module.fileTime));
        file_.U32(names[i]);
        const bool hasVersion = VersionHighWord(module) != 0 || VersionLowWord(module) != 0;
        file_.U32(hasVersion ? minidump::kFixedFileInfoSignature : 0);
        file_.U32(hasVersion ? 0x00010000 : 0);
        file_.U32(VersionHighWord(module));  // file version
        file_.U32(VersionLowWord(module));
        file_.U32(VersionHighWord(module));  // product version
        file_.U32(VersionLowWord(module));
        file_.Zeros(7 * 4);  // flags mask, flags, OS, type, subtype, date
        file_.U32(codeViews[i].size);
        file_.U32(codeViews[i].rva);
        file_.Zeros(8);      // misc record
        file_.Zeros(2 * 8);  // reserved
    }
    EndStream(minidump::kModuleListStream);
}

// Zeroes what must not leave the process: the environment strings (unless asked for) and, for
// a filtered dump, the stack words that point nowhere.
void Builder::Sanitise(std::uint64_t address, char* data, std::size_t size) const {
    const std::uint64_t end = address + size;
    if (!request_.includeEnvironment && environment_.start < environment_.end) {
        const std::uint64_t from = std::max(address, environment_.start);
        const std::uint64_t to = std::min(end, environment_.end);
        if (from < to) {
            std::memset(data + (from - address), 0, static_cast<std::size_t>(to - from));
        }
    }
    if ((request_.type & kDumpFilterMemory) == 0) {
        return;
    }
    for (const Range& stack : stacks_) {
        std::uint64_t from = (std::max(address, stack.start) + 7) & ~std::uint64_t{7};
        const std::uint64_t to = std::min(end, stack.end);
        for (; from + 8 <= to; from += 8) {
            char* word = data + (from - address);
            if (maps_.Find(ReadU64(word)) == nullptr) {
                std::memset(word, 0, 8);
            }
        }
    }
}

void Builder::CopyMemory(std::uint64_t start, std::uint64_t end, bool sparse) {
    for (std::uint64_t at = start; at < end && file_.Ok();) {
        const std::size_t piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(end - at, copyBufferSize_));
        request_.memory->ReadFilling(at, copyBuffer_, piece);
        Sanitise(at, copyBuffer_, piece);
        if (sparse) {
            file_.WriteSkippingZeroPages(copyBuffer_, piece);
        } else {
            file_.Write(copyBuffer_, piece);
        }
        at += piece;
    }
}

void Builder::WriteMemoryList() {
    placed_.reserve(small_.size());
    bool dropped = false;
    for (const Range& range : small_) {
        file_.AlignTo(8);
        const std::uint64_t rva = file_.Position();
        if (rva + (range.end - range.start) > kMaxRva) {
            dropped = true;
            continue;
        }
        CopyMemory(range.start, range.end);
        placed_.push_back({range.start, range.end, rva});
    }
    if (dropped) {
        missing_->Add("memory ranges past the first 4 GiB of the file");
    }
    BeginStream();
    file_.U32(static_cast<std::uint32_t>(placed_.size()));
    for (const PlacedRange& range : placed_) {
        file_.U64(range.start);
        file_.U32(static_cast<std::uint32_t>(range.end - range.start));
        file_.U32(static_cast<std::uint32_t>(range.rva));
    }
    EndStream(minidump::kMemoryListStream);
}

std::uint32_t Builder::WriteContext(const ContextAmd64& context) {
    file_.AlignTo(16);
    const std::uint64_t rva = file_.Position();
    file_.Write(&context, sizeof context);
    return static_cast<std::uint32_t>(rva);
}

const PlacedRange* Builder::PlacedHolding(const Range& range) const {
    for (const PlacedRange& placed : placed_) {
        if (placed.start <= range.start && range.end <= placed.end) {
            return &placed;
        }
    }
    return nullptr;
}

void Builder::WriteThreadList() {
    std::pmr::vector<std::uint32_t> contexts(arena_);
    for (const CapturedThread& thread : threads_) {
        contexts.push_back(WriteContext(thread.context));
    }
    BeginStream();
    file_.U32(static_cast<std::uint32_t>(threads_.size()));
    for (std::size_t i = 0; i < threads_.size(); ++i) {
        const Range& stack = stacks_[i];
        const PlacedRange* placed = stack.start < stack.end ? PlacedHolding(stack) : nullptr;
        file_.U32(static_cast<std::uint32_t>(threads_[i].tid));
        file_.U32(0);  // suspend count
        file_.U32(0);  // priority class
        file_.U32(0);  // priority
        file_.U64(threads_[i].threadPointer);
        file_.U64(placed != nullptr ? stack.start : 0);
        file_.U32(placed != nullptr ? static_cast<std::uint32_t>(stack.end - stack.start) : 0);
        file_.U32(placed != nullptr
                      ? static_cast<std::uint32_t>(placed->rva + (stack.start - placed->start))
                      : 0);
        file_.U32(sizeof(ContextAmd64));
        file_.U32(contexts[i]);
    }
    EndStream(minidump::kThreadListStream);
}

void Builder::WriteException() {
    const DumpException* exception = request_.exception;
    if (exception == nullptr) {
        return;
    }
    const std::uint32_t contextRva = WriteContext(exceptionContext_);
    const int signal = exception->signalNumber != 0 ? exception->signalNumber
                                                    : SignalForExceptionCode(exception->code);
    const std::uint32_t count = std::min<std::uint32_t>(exception->parameterCount, 15);
    // Linux tools read the fault address of SIGSEGV and SIGBUS as the crash address.
    const bool dataFault = (signal == SIGSEGV || signal == SIGBUS) && count >= 2;
    BeginStream();
    file_.U32(static_cast<std::uint32_t>(request_.callingThread));
    file_.U32(0);
    file_.U32(signal != 0 ? static_cast<std::uint32_t>(signal) : exception->code);
    file_.U32(static_cast<std::uint32_t>(exception->signalCode));
    file_.U64(0);  // no nested record
    file_.U64(dataFault ? exception->parameters[1] : exception->address);
    file_.U32(count);
    file_.U32(0);
    for (std::uint32_t i = 0; i < 15; ++i) {
        file_.U64(i < count ? exception->parameters[i] : 0);
    }
    file_.U32(sizeof(ContextAmd64));
    file_.U32(contextRva);
    EndStream(minidump::kExceptionStream);
}

void Builder::WriteMemory64List() {
    if (large_.empty()) {
        return;
    }
    BeginStream();
    const std::uint64_t base =
        file_.Position() + 16 + large_.size() * minidump::kMemory64DescriptorSize;
    file_.U64(large_.size());
    file_.U64(base);
    for (const Range& range : large_) {
        file_.U64(range.start);
        file_.U64(range.end - range.start);
    }
    EndStream(minidump::kMemory64ListStream);
    // Most of a large dump can be untouched memory (thread stacks, reserved heap): its zero
    // pages become holes of the file instead of written blocks.
    for (const Range& range : large_) {
        CopyMemory(range.start, range.end, true);
    }
}

void Builder::WriteHeader() {
    char header[minidump::kHeaderSize + kMaxStreams * minidump::kDirectoryEntrySize] = {};
    const std::uint32_t fields[] = {minidump::kSignature,
                                    minidump::kVersion,
                                    static_cast<std::uint32_t>(streamCount_),
                                    minidump::kHeaderSize,
                                    0,
                                    static_cast<std::uint32_t>(time(nullptr))};
    std::memcpy(header, fields, sizeof fields);
    const std::uint64_t flags = request_.type;
    std::memcpy(header + 24, &flags, sizeof flags);
    for (std::size_t i = 0; i < streamCount_; ++i) {
        std::memcpy(header + minidump::kHeaderSize + i * minidump::kDirectoryEntrySize,
                    &directory_[i], sizeof directory_[i]);
    }
    file_.WriteAt(0, header, sizeof header);
}

}  // namespace

void GatherDumpSystemFacts(DumpSystemFacts* facts) {
#if defined(__x86_64__) || defined(__i386__)
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) != 0) {
        facts->vendor[0] = ebx;
        facts->vendor[1] = edx;
        facts->vendor[2] = ecx;
    }
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0) {
        facts->versionInfo = eax;
        facts->featureInfo = edx;
    }
    if (__get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx) != 0) {
        facts->amdExtended = ecx;
    }
#endif
    const ProcessorFigures processor = GetProcessorFigures();
    facts->processorLevel = processor.level;
    facts->processorRevision = processor.revision;
    facts->processorCount = processor.count;
    const KernelVersion kernel = GetKernelVersion();
    facts->kernel[0] = kernel.major;
    facts->kernel[1] = kernel.minor;
    facts->kernel[2] = kernel.build;
    struct utsname names;
    if (uname(&names) == 0) {
        const char* parts[] = {names.sysname, names.release, names.version, names.machine};
        for (const char* part : parts) {
            if (facts->systemText[0] != '\0') {
                std::strncat(facts->systemText, " ",
                             sizeof facts->systemText - std::strlen(facts->systemText) - 1);
            }
            std::strncat(facts->systemText, part,
                         sizeof facts->systemText - std::strlen(facts->systemText) - 1);
        }
    }
    facts->clockTicksPerSecond = sysconf(_SC_CLK_TCK);
}

void MissingList::Append(const char* text) {
    while (*text != '\0' && used_ + 1 < sizeof text_) {
        text_[used_++] = *text++;
    }
    text_[used_] = '\0';
}

void MissingList::Add(const char* what, int error) {
    Append(what);
    if (error != 0) {
        Append(": ");
        const char* name = strerrorname_np(error);
        Append(name != nullptr ? name : "error");
    }
    Append("\n");
}

bool BuildMinidump(int fd, const DumpRequest& request, std::pmr::memory_resource* arena,
                   MissingList* missing) {
    Builder builder(fd, request, arena, missing);
    return builder.Run();
}

}  // namespace nvse::platform
