// Where the files of a module are looked up by build ID: the symbol folder first, then the
// debuginfod servers named by DEBUGINFOD_URLS (when it is set). Found paths are remembered.
#ifndef NVSE_COLLECTOR_TRIAGE_SYMBOL_SOURCES_H_
#define NVSE_COLLECTOR_TRIAGE_SYMBOL_SOURCES_H_

#include <map>
#include <memory>
#include <string>

#include "symbol_folder.h"

struct debuginfod_client;

namespace nvse::triage {

class SymbolSources {
  public:
    explicit SymbolSources(std::string folder);
    ~SymbolSources();
    SymbolSources(const SymbolSources&) = delete;
    SymbolSources& operator=(const SymbolSources&) = delete;

    // Paths of a module's image and debugging information; empty when no source has them.
    std::string Image(const std::string& buildId);
    std::string Debug(const std::string& buildId);

  private:
    enum class Kind { kImage, kDebug };
    std::string Fetch(const std::string& buildId, Kind kind);

    SymbolFolder folder_;
    debuginfod_client* client_ = nullptr;
    std::map<std::pair<std::string, Kind>, std::string> found_;
};

}  // namespace nvse::triage

#endif  // NVSE_COLLECTOR_TRIAGE_SYMBOL_SOURCES_H_
