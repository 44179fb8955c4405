// The collector's symbol folder, in the GNU build-ID layout: .build-id/xx/rest is a module's
// runnable image (its code and call-frame information), .build-id/xx/rest.debug its debugging
// information (an unstripped file serves as both). Files are found by build ID and added by
// reading the build ID out of them.
#ifndef NVSE_COLLECTOR_TRIAGE_SYMBOL_FOLDER_H_
#define NVSE_COLLECTOR_TRIAGE_SYMBOL_FOLDER_H_

#include <string>
#include <vector>

namespace nvse::triage {

class SymbolFolder {
  public:
    explicit SymbolFolder(std::string root) : root_(std::move(root)) {}

    // The image of the module with this build ID (lowercase hex): rest, else an unstripped
    // rest.debug; empty when the folder has neither.
    std::string FindImage(const std::string& buildId) const;
    // Its debugging information; empty when the folder has none.
    std::string FindDebug(const std::string& buildId) const;

    // Adds an ELF file (a binary, stripped or not, or a separate debug file) under its build
    // ID; the paths it was stored at, or false with a reason.
    bool Add(const std::string& file, std::vector<std::string>& stored, std::string& reason) const;

  private:
    std::string PathFor(const std::string& buildId, const char* suffix) const;

    std::string root_;
};

}  // namespace nvse::triage

#endif  // NVSE_COLLECTOR_TRIAGE_SYMBOL_FOLDER_H_
