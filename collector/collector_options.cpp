/*
 * Turns command-line arguments into CollectorOptions and gives the usage text. ParseOptions walks
 * the arguments once. An exact match in ApplyFlag sets a flag; otherwise the name, split at '=' or
 * paired with the next argument as its value, is looked up in the ValueOptions table, whose setter
 * parses and bounds the value. After the walk, the symbol folder default is derived and the
 * options that must go together are checked, so one false return with a reason covers both a bad
 * value and a bad combination.
 */
#include "collector_options.h"

#include <charconv>
#include <functional>
#include <map>

namespace nvse::collector {
namespace {

// The whole text must be a number in [low, high]. std::from_chars takes no leading space or '+',
// so "8080" passes but "8080x", "+80" or "" fail; unsigned types also refuse "-1". On failure,
// value is left as it was.
template <typename Number>
bool ParseNumber(const std::string& text, Number low, Number high, Number& value) {
    Number parsed{};
    const auto* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, parsed);
    if (text.empty() || result.ec != std::errc() || result.ptr != end || parsed < low ||
        parsed > high) {
        return false;
    }
    value = parsed;
    return true;
}

// Options without a value.
bool ApplyFlag(const std::string& name, CollectorOptions& options) {
    // Flags are matched whole, so "--help=1" is no flag here; it then fails as an unknown option,
    // since no value option bears that name.
    if (name == "--help" || name == "-h") {
        options.help = true;
    } else if (name == "--test-control") {
        options.testControl = true;
    } else if (name == "--no-payload") {
        options.switches.sendPayload = false;
    } else if (name == "--malformed-answer") {
        options.switches.malformed = true;
    } else if (name == "--hang") {
        options.switches.hang = true;
    } else if (name == "--reanalyze") {
        options.reanalyze = true;
    } else if (name == "--all") {
        options.reanalyzeAll = true;
    } else {
        return false;
    }
    return true;
}

using ValueSetter = std::function<bool(const std::string&, CollectorOptions&)>;

// An option naming a stored report or group by its id, from 1 to highest.
ValueSetter IdSetter(std::optional<std::int64_t> CollectorOptions::*field, std::int64_t highest) {
    // --report and --dump go up to INT32_MAX and --group up to INT64_MAX, while 0 and negatives
    // are refused. The id is stored even when it was refused, and ParseOptions then returns false
    // with a reason.
    return [field, highest](const std::string& v, CollectorOptions& o) {
        std::int64_t id = 0;
        const bool ok = ParseNumber<std::int64_t>(v, 1, highest, id);
        o.*field = id;
        return ok;
    };
}

const std::map<std::string, ValueSetter>& ValueOptions() {
    // Built once, on the first call, as a function-local static. The setters write straight into
    // the options, so a repeated option keeps its last value, except --add-symbols, which collects
    // every one.
    static const std::map<std::string, ValueSetter> options{
        {"--bind", [](const std::string& v, CollectorOptions& o) { return !(o.bind = v).empty(); }},
        {"--port", [](const std::string& v,
                      CollectorOptions& o) { return ParseNumber(v, 0, 65535, o.port); }},
        {"--data",
         [](const std::string& v, CollectorOptions& o) { return !(o.dataFolder = v).empty(); }},
        {"--path",
         [](const std::string& v, CollectorOptions& o) {
             // The path is stored before it is checked. It must start with '/', be longer than "/"
             // alone and hold no '?', '#' or space, so "/j/crashbin" passes and "/" or "/a b"
             // fail.
             o.path = v;
             return v.size() > 1 && v[0] == '/' && v.find_first_of("?# ") == std::string::npos;
         }},
        {"--max-report-bytes",
         [](const std::string& v, CollectorOptions& o) {
             // Sizes run from 1 byte up to half of UINT64_MAX; 0 is refused.
             return ParseNumber<std::uint64_t>(v, 1, UINT64_MAX / 2, o.maxReportBytes);
         }},
        {"--max-payload-bytes",
         [](const std::string& v, CollectorOptions& o) {
             return ParseNumber<std::uint64_t>(v, 1, UINT64_MAX / 2, o.maxPayloadBytes);
         }},
        {"--max-unpacked-bytes",
         [](const std::string& v, CollectorOptions& o) {
             return ParseNumber<std::uint64_t>(v, 1, UINT64_MAX / 2, o.maxUnpackedBytes);
         }},
        {"--max-archive-entries",
         [](const std::string& v, CollectorOptions& o) {
             return ParseNumber<std::uint64_t>(v, 1, 1000000, o.maxArchiveEntries);
         }},
        {"--connections-per-address",
         [](const std::string& v, CollectorOptions& o) {
             // The option counts as given even when its value fails, and 0 is a valid value
             // meaning no bound; the TLS check in ParseOptions looks at both.
             o.connectionsPerAddressGiven = true;
             return ParseNumber(v, 0, 100000, o.connectionsPerAddress);
         }},
        {"--tls-cert",
         [](const std::string& v, CollectorOptions& o) { return !(o.tlsCertificate = v).empty(); }},
        {"--tls-key",
         [](const std::string& v, CollectorOptions& o) { return !(o.tlsKey = v).empty(); }},
        {"--read-timeout",
         [](const std::string& v, CollectorOptions& o) {
             return ParseNumber(v, 1, 3600, o.readTimeoutSeconds);
         }},
        {"--threads", [](const std::string& v,
                         CollectorOptions& o) { return ParseNumber(v, 1, 1024, o.threads); }},
        {"--hold-limit-ms",
         [](const std::string& v, CollectorOptions& o) {
             // Up to a day in milliseconds, 86400000, which fits in an int.
             return ParseNumber(v, 0, 24 * 3600 * 1000, o.holdLimitMs);
         }},
        {"--details",
         [](const std::string& v, CollectorOptions& o) {
             // Any text, the empty one included, is taken as the Details text.
             o.switches.details = v;
             return true;
         }},
        {"--status",
         [](const std::string& v, CollectorOptions& o) {
             // Unlike the status query switch, this option takes no 0; its range is 100 to 599
             // only.
             return ParseNumber(v, 100, 599, o.switches.httpStatus);
         }},
        {"--delay-ms",
         [](const std::string& v, CollectorOptions& o) {
             return ParseNumber(v, 0, 10 * 60 * 1000, o.switches.delayMs);
         }},
        {"--symbols",
         [](const std::string& v, CollectorOptions& o) { return !(o.symbolFolder = v).empty(); }},
        {"--add-symbols",
         [](const std::string& v, CollectorOptions& o) {
             // Each occurrence adds one file, so the option can be given several times; an empty
             // name is kept in the list but refused.
             o.addSymbols.push_back(v);
             return !v.empty();
         }},
        {"--ui-password-file",
         [](const std::string& v, CollectorOptions& o) { return !(o.uiPasswordFile = v).empty(); }},
        {"--groups-per-page",
         [](const std::string& v, CollectorOptions& o) {
             return ParseNumber(v, 1, 10000, o.groupsPerPage);
         }},
        {"--reports-per-page",
         [](const std::string& v, CollectorOptions& o) {
             return ParseNumber(v, 1, 10000, o.reportsPerPage);
         }},
        {"--analyze-dump",
         [](const std::string& v, CollectorOptions& o) { return !(o.analyzeDump = v).empty(); }},
        {"--analyze-payload",
         [](const std::string& v, CollectorOptions& o) { return !(o.analyzePayload = v).empty(); }},
        {"--analysis-time-limit",
         [](const std::string& v, CollectorOptions& o) {
             return ParseNumber(v, 1, 24 * 3600, o.analysisSeconds);
         }},
        {"--analysis-memory-limit",
         [](const std::string& v, CollectorOptions& o) {
             // The limit is in MiB, from 64 to 1048576 (1 TiB); it is not turned into bytes here.
             return ParseNumber(v, 64, 1024 * 1024, o.analysisMemoryMib);
         }},
        {"--report", IdSetter(&CollectorOptions::reanalyzeReport, INT32_MAX)},
        {"--group", IdSetter(&CollectorOptions::reanalyzeGroup, INT64_MAX)},
        {"--dump", IdSetter(&CollectorOptions::dumpReport, INT32_MAX)},
    };
    return options;
}

}  // namespace

bool ParseOptions(const std::vector<std::string>& arguments, CollectorOptions& options,
                  std::string& reason) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (ApplyFlag(argument, options)) {
            continue;
        }
        // A '=' splits the argument at its first occurrence, so "--details=a=b" gives details
        // "a=b". Without one, the next argument is the value whatever it looks like, so "--details
        // --hang" takes "--hang" as the text.
        std::string name = argument;
        std::string value;
        bool hasValue = false;
        if (const auto equals = argument.find('='); equals != std::string::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
            hasValue = true;
        }
        // The lookup uses only the part before '=', so "--porty=1" fails as unknown, while
        // "--port=" reaches the setter with an empty value and fails there.
        const auto found = ValueOptions().find(name);
        if (found == ValueOptions().end()) {
            reason = "unknown option " + argument;
            return false;
        }
        if (!hasValue) {
            if (i + 1 >= arguments.size()) {
                reason = "missing value for " + name;
                return false;
            }
            // The index moves past the value so it is not read again as an option.
            value = arguments[++i];
        }
        if (!found->second(value, options)) {
            reason = "bad value for " + name + ": " + value;
            return false;
        }
    }
    // Worked out after every argument is read, so --data and --symbols may come in any order: with
    // --data /srv/c and no --symbols, the folder is /srv/c/symbols.
    if (options.symbolFolder.empty()) {
        options.symbolFolder = options.dataFolder + "/symbols";
    }
    // The optional ids count when they hold a value, and --dump is not one of the selections.
    // --reanalyze needs exactly one of the three, and each of them needs --reanalyze: "--all"
    // alone, "--reanalyze" alone and "--reanalyze --all --report 3" (two selections) are all
    // refused.
    const int selections = (options.reanalyzeAll ? 1 : 0) + (options.reanalyzeReport ? 1 : 0) +
                           (options.reanalyzeGroup ? 1 : 0);
    if (options.reanalyze != (selections > 0) || selections > 1) {
        reason = "--reanalyze goes with one of --all, --report ID or --group ID";
        return false;
    }
    // Both TLS files or neither: one without the other is refused.
    if (options.tlsCertificate.empty() != options.tlsKey.empty()) {
        reason = "--tls-cert and --tls-key go together";
        return false;
    }
    // The built-in TLS server serves each connection itself: no bound can be kept there.
    if (!options.tlsCertificate.empty() && options.connectionsPerAddressGiven &&
        options.connectionsPerAddress != 0) {
        // Only a nonzero bound given on the command line is refused with TLS; the default, when
        // the option was not given, and an explicit 0 both pass.
        reason =
            "the built-in TLS server bounds no connections per address: put a TLS reverse "
            "proxy in front (see the README) or give --connections-per-address 0";
        return false;
    }
    return true;
}

// The defaults and ranges written here are plain text, not read from the options or the setters
// above, so they are kept in step by hand.
std::string UsageText() {
    return R"(Usage: nvsenderror-collector [options]

Collects error reports and their payload archives over HTTP(S) and keeps them in a folder.

  --bind ADDRESS          address to listen on (default 127.0.0.1)
  --port N                port (default 8080; 0 picks a free port)
  --data FOLDER           where reports.sqlite3 and payloads/ are kept
                          (default ./nvsenderror-collector-data)
  --path PATH             the collection path (default /j/crashbin)
  --max-report-bytes N    largest report accepted (default 1048576)
  --max-payload-bytes N   largest payload archive accepted (default 268435456)
  --max-unpacked-bytes N  largest total a payload archive may unpack to when it is
                          checked (default 1073741824)
  --max-archive-entries N most entries a payload archive may hold (default 1000)
  --tls-cert FILE         serve HTTPS with this certificate (PEM) ...
  --tls-key FILE          ... and this private key (PEM); this built-in TLS server
                          bounds no connections per address: facing strangers, serve
                          plain HTTP on 127.0.0.1 behind a TLS reverse proxy instead
  --read-timeout SECONDS  give up on a client that sends nothing for this long (default 20)
  --connections-per-address N
                          connections one client address may hold at once; those beyond
                          are closed unanswered (default 8; 0: no bound; plain HTTP only)
  --threads N             requests served at the same time (default 16)
  --dump ID               print the stored report ID and exit

Pages (crash groups, reports, payload downloads under /ui/):
  --ui-password-file FILE the password the pages and downloads ask for (HTTP basic
                          authentication, any user name, or "Authorization: Bearer");
                          without it the pages are off. Posting reports needs none.
  --groups-per-page N     crash groups on one page, newest first (default 200)
  --reports-per-page N    reports of a group on one page, newest first (default 500)

Crash triage (the stacks of the payloads' memory dumps, walked and named):
  --symbols FOLDER        the symbol folder, in the .build-id/xx/rest[.debug] layout
                          (default DATA/symbols); debuginfod servers are asked too
                          when DEBUGINFOD_URLS is set
  --add-symbols FILE      add a binary or its debug file to the symbol folder and exit
                          (may be given several times)
  --analyze-dump FILE     print the analysis of a minidump file and exit
  --reanalyze --all | --report ID | --group ID
                          queue stored reports for analysis again (after symbols were
                          added) and exit; a running collector on the same data folder
                          takes them within seconds, else the next start does
  --analyze-payload FILE  print the analysis of a payload archive's MemDump.dmp and exit
                          (the server runs this, in a process of its own, for each
                          stored payload)
  --analysis-time-limit SECONDS
                          the longest one payload's analysis may take, in processor
                          and in wall-clock time; beyond it the analysis process is
                          killed and its report shows why (default 120)
  --analysis-memory-limit MIB
                          the address space one analysis process may take (default 4096)

Answers for testing clients:
  --no-payload            tell the client not to send the payload
  --details TEXT          add this Details text to report answers
  --status N              answer every post with HTTP status N (nothing is stored)
  --delay-ms N            wait N milliseconds before answering
  --malformed-answer      answer with a document that is not well-formed XML
  --hang                  never answer (hold the connection)
  --hold-limit-ms N       longest time a held connection is kept (default 600000)
  --test-control          also take these switches per request from the query
                          (sendpayload=false, details=..., status=N, delay_ms=N,
                          malformed=1, hang=1) and from POST /control/switches?...,
                          POST /control/reset, from clients on this machine only
)";
}

}  // namespace nvse::collector
