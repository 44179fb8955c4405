#include "model/exception_module_lookup.h"

#include <atomic>

namespace nvse {
namespace {

std::atomic<ExceptionModuleLookup> g_lookup{nullptr};

}  // namespace

void SetExceptionModuleLookup(ExceptionModuleLookup lookup) {
    g_lookup.store(lookup);
}

ExceptionModuleLookup CurrentExceptionModuleLookup() {
    return g_lookup.load();
}

bool NoExceptionModule(std::uint64_t /*address*/, std::string* /*path*/) {
    return false;
}

}  // namespace nvse
