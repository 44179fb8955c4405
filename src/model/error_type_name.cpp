/*
 * Turns an error type into its report text by indexing a fixed name table.
 */
#include "model/error_type_name.h"

namespace nvse {
namespace {

constexpr const char* kErrorTypeNames[] = {"Unknown", "UnhandledException", "ProgrammersError",
                                           "ProgrmmersFatalError"};
constexpr std::uint32_t kErrorTypeCount = sizeof kErrorTypeNames / sizeof kErrorTypeNames[0];

}  // namespace

const char* ErrorTypeName(ERROR_TYPE type) {
    // Unsigned conversion makes negative values land past the count, so they also get the first
    // name.
    const auto index = static_cast<std::uint32_t>(type);
    return index < kErrorTypeCount ? kErrorTypeNames[index] : kErrorTypeNames[0];
}

}  // namespace nvse
