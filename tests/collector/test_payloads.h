// Report documents and payload archives as the library posts them, and broken ones.
#ifndef NVSE_TESTS_COLLECTOR_TEST_PAYLOADS_H_
#define NVSE_TESTS_COLLECTOR_TEST_PAYLOADS_H_

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace nvse::test {

inline constexpr char kPassword[] = "ecopjbglcnv871821569";

// A report document of the given report type name, with document type, sign-on block (its
// password is kPassword) and CustomerReportAddRq.
std::string ReportXml(const std::string& reportType = "Fatal Error",
                      const std::string& trnUid = "6F9619FF-8B86-D011-B42D-00C04FC964FF");

// A zip archive holding the named entries (deflated).
std::string ZipArchive(const std::filesystem::path& scratch,
                       const std::vector<std::pair<std::string, std::string>>& entries);

// A small archive whose central directory lists `copies` entries that all point at the data of
// one entry of `size` zero bytes (each would unpack to the whole of it).
std::string OverlappingArchive(const std::filesystem::path& scratch, int copies, std::size_t size);

}  // namespace nvse::test

#endif  // NVSE_TESTS_COLLECTOR_TEST_PAYLOADS_H_
