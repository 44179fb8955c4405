/*
 * Holds the process-wide loaded data location and derives a location from the host's exported
 * query function. Loaded() keeps one function-local static; SetLoadedDataLocation moves into it
 * and LoadedDataLocation returns a reference to it, so a held reference sees later sets.
 */
#include "profile/data_location.h"

#include <utility>

#include "platform/modules/host_symbol.h"

namespace Orvane::Utilities {
namespace {

constexpr const char* kHostFunction = "AppKnowsAboutFileRedirection";

// The host product's editions, by the identifier its function answers.
constexpr const char* kEditionNames[] = {
    "Norvik", "Norvik Pro", "Norvik Premier", "Norvik Accountant", "Norvik Enterprise",
};

PersistentDataLocation& Loaded() {
    static PersistentDataLocation location;
    return location;
}

}  // namespace

const PersistentDataLocation& LoadedDataLocation() {
    return Loaded();
}

void SetLoadedDataLocation(PersistentDataLocation location) {
    Loaded() = std::move(location);
}

std::string EditionName(int edition) {
    constexpr int kCount = static_cast<int>(sizeof kEditionNames / sizeof kEditionNames[0]);
    // Any out-of-range index, negative ones included, falls back to the first name; an edition of
    // 7 gives entry 0.
    return edition >= 0 && edition < kCount ? kEditionNames[edition] : kEditionNames[0];
}

PersistentDataLocation LocationFromHost() {
    PersistentDataLocation location;
    void* symbol = nvse::platform::FindHostSymbol(kHostFunction);
    if (symbol == nullptr) {
        return location;
    }
    const auto ask = reinterpret_cast<AppKnowsAboutFileRedirectionFunction>(symbol);
    int edition = 0;
    int majorVersion = 0;
    if (ask(&edition, &majorVersion) == 0) {
        return location;
    }
    location.isSet = true;
    location.productName = EditionName(edition);
    // A zero or negative major version leaves version empty while isSet is still true. A major
    // version of 12 gives "12.0".
    if (majorVersion > 0) {
        location.version = std::to_string(majorVersion) + ".0";
    }
    return location;
}

}  // namespace Orvane::Utilities
