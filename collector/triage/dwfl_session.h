// The modules of a dump as elfutils sees them: each reported at its load address with its build
// ID, its files found through the symbol sources when first needed.
#ifndef NVSE_COLLECTOR_TRIAGE_DWFL_SESSION_H_
#define NVSE_COLLECTOR_TRIAGE_DWFL_SESSION_H_

#include <cstdint>
#include <string>

#include "minidump_file.h"
#include "symbol_sources.h"

typedef struct Dwfl Dwfl;
typedef struct Dwfl_Module Dwfl_Module;

namespace nvse::triage {

class DwflSession {
  public:
    // The sources are used by this thread only while the session lives.
    DwflSession(const MinidumpFile& dump, SymbolSources& sources);
    ~DwflSession();
    DwflSession(const DwflSession&) = delete;
    DwflSession& operator=(const DwflSession&) = delete;

    // The module that holds address, or null.
    Dwfl_Module* ModuleAt(std::uint64_t address) const;

  private:
    Dwfl* dwfl_ = nullptr;
};

}  // namespace nvse::triage

#endif  // NVSE_COLLECTOR_TRIAGE_DWFL_SESSION_H_
