// The collector's command line.
#ifndef NVSE_COLLECTOR_COLLECTOR_OPTIONS_H_
#define NVSE_COLLECTOR_COLLECTOR_OPTIONS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "answer_switches.h"

namespace nvse::collector {

struct CollectorOptions {
    std::string bind = "127.0.0.1";
    int port = 8080;  // 0: any free port (the chosen one is printed)
    std::string dataFolder = "nvsenderror-collector-data";
    std::string path = "/j/crashbin";
    std::uint64_t maxReportBytes = 1024 * 1024;
    std::uint64_t maxPayloadBytes = 256ULL * 1024 * 1024;
    std::uint64_t maxUnpackedBytes = 1024ULL * 1024 * 1024;
    std::uint64_t maxArchiveEntries = 1000;
    std::string tlsCertificate;
    std::string tlsKey;
    int readTimeoutSeconds = 20;
    int connectionsPerAddress = 8;  // 0: no bound; plain HTTP only
    bool connectionsPerAddressGiven = false;
    int threads = 16;
    int holdLimitMs = 10 * 60 * 1000;  // the longest a "hang" answer holds a connection
    bool testControl = false;          // per-request switches and the /control endpoints
    AnswerSwitches switches;
    std::optional<std::int64_t> dumpReport;  // print this stored report and exit
    std::string symbolFolder;                // empty: <dataFolder>/symbols
    std::vector<std::string> addSymbols;     // add these files to the symbol folder and exit
    std::string uiPasswordFile;              // the pages are served only with a password
    int groupsPerPage = 200;
    int reportsPerPage = 500;
    std::string analyzeDump;     // print the analysis of this dump file and exit
    std::string analyzePayload;  // analysis mode: this payload archive's dump
    int analysisSeconds = 120;   // bounds of one payload's analysis process
    int analysisMemoryMib = 4096;
    bool help = false;
    // Queue stored reports for analysis again and exit: all of them, one report or one group.
    bool reanalyze = false;
    bool reanalyzeAll = false;
    std::optional<std::int64_t> reanalyzeReport;
    std::optional<std::int64_t> reanalyzeGroup;
};

// Reads the arguments after the program name. False with a reason on a bad argument.
bool ParseOptions(const std::vector<std::string>& arguments, CollectorOptions& options,
                  std::string& reason);

std::string UsageText();

}  // namespace nvse::collector

#endif  // NVSE_COLLECTOR_COLLECTOR_OPTIONS_H_
