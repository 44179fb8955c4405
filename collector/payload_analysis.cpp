/*
 * Analyses the memory dump inside a payload archive. The dump entry is unpacked into memory up to
 * a size limit. A read problem becomes the reason of an otherwise empty analysis; if the read
 * succeeds, the dump is triaged with symbols from the given folder. RunPayloadAnalysis writes the
 * result to stdout, but first lets an environment variable make the run fail in a chosen way.
 */
#include "payload_analysis.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "triage/analysis_text.h"
#include "triage/dump_triage.h"
#include "triage/symbol_sources.h"
#include "zip_entry.h"

namespace nvse::collector {
namespace {

constexpr char kDumpEntry[] = "MemDump.dmp";
constexpr char kFaultVariable[] = "NVSE_COLLECTOR_ANALYSIS_FAULT";
constexpr std::size_t kFaultMemory = 1ULL << 30;

// kRead is no problem and gives an empty text.
std::string ReadProblem(EntryRead result) {
    switch (result) {
        case EntryRead::kMissing:
            return "the payload holds no MemDump.dmp";
        case EntryRead::kTooLarge:
            return "the memory dump is larger than the limit";
        case EntryRead::kBroken:
            return "the memory dump cannot be unpacked";
        case EntryRead::kRead:
            break;
    }
    return {};
}

// The fault the variable names for this archive: "fault" for every archive, "fault@name" for
// the archive of that file name only.
std::string FaultFor(const std::string& archive) {
    const char* value = std::getenv(kFaultVariable);
    const std::string text = value != nullptr ? value : "";
    const auto at = text.find('@');
    if (at == std::string::npos) {
        return text;
    }
    const std::string name = archive.substr(archive.rfind('/') + 1);
    return text.substr(at + 1) == name ? text.substr(0, at) : std::string();
}

// Fails as the fault variable says; returns when it names none.
void ActOnFault(const std::string& archive) {
    const std::string text = FaultFor(archive);
    const char* fault = text.c_str();
    // An empty or unknown fault matches none of these, and the function returns.
    if (std::strcmp(fault, "abort") == 0) {
        std::abort();
    }
    if (std::strcmp(fault, "hang") == 0) {
        // pause sleeps until a signal arrives, and the loop sleeps again, so this branch never
        // returns.
        for (;;) {
            pause();
        }
    }
    if (std::strcmp(fault, "garbage") == 0) {
        std::fputs("walked\t1\nthread\tnot a number\t1\nend\n", stdout);
        std::exit(0);
    }
    // Writes to every byte of a 1 GiB block so that the memory is really taken, and prints the
    // last byte. It then returns, and the analysis runs as usual.
    if (std::strcmp(fault, "memory") == 0) {
        const std::unique_ptr<char[]> block(new char[kFaultMemory]);
        std::memset(block.get(), 1, kFaultMemory);
        std::printf("%d\n", block[kFaultMemory - 1]);
    }
}

}  // namespace

triage::CrashAnalysis AnalyzePayload(const std::string& archive, const std::string& symbolFolder,
                                     std::uint64_t dumpLimit) {
    std::string dump;
    const EntryRead read = ReadZipEntry(archive, kDumpEntry, dumpLimit, dump);
    if (read != EntryRead::kRead) {
        triage::CrashAnalysis none;
        none.reason = ReadProblem(read);
        return none;
    }
    triage::SymbolSources sources(symbolFolder);
    return triage::AnalyzeDump(std::move(dump), sources);
}

int RunPayloadAnalysis(const std::string& archive, const std::string& symbolFolder,
                       std::uint64_t dumpLimit) {
    ActOnFault(archive);
    const std::string result =
        triage::AnalysisResult(AnalyzePayload(archive, symbolFolder, dumpLimit));
    // The status is 0 only when the whole result was written and flushed.
    return std::fwrite(result.data(), 1, result.size(), stdout) == result.size() &&
                   std::fflush(stdout) == 0
               ? 0
               : 1;
}

}  // namespace nvse::collector
