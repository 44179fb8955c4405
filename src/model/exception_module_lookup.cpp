/*
 * Holds the process-wide module lookup in an atomic pointer, read and replaced without locks, and
 * turns a fault address into an error code.
 */
#include "model/exception_module_lookup.h"

#include <atomic>
#include <cstdint>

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

bool NoExceptionModule(std::uint64_t /*address*/, std::string* /*path*/, std::uint64_t* /*base*/) {
    return false;
}

std::uint32_t FaultErrorCode(std::uint64_t address, std::optional<std::uint64_t> base) {
    if (address == 0) {
        return 0;
    }
    std::uint64_t place = address;
    // With base 0x7f0000000000 and address 0x7f0000001234 the code is 0x1234; without a base the
    // same address folds to 0x7f00 ^ 0x1234 = 0x6d34.
    if (base && *base <= address && address - *base <= UINT32_MAX) {
        place = address - *base;
    } else {
        place = (address >> 32) ^ (address & UINT32_MAX);
    }
    return place != 0 ? static_cast<std::uint32_t>(place) : 1;
}

}  // namespace nvse
