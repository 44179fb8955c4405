#include "report/report_file_name.h"

#include "notice/notifier.h"
#include "platform/files/host_executable_override.h"
#include "platform/files/paths.h"
#include "settings/file_names.h"

namespace nvse {
namespace {

std::string WhyNoFileName() {
    std::string why;
    if (platform::PrivateTempFolder(&why).empty()) {
        return "no safe temporary folder" + (why.empty() ? std::string() : ": " + why);
    }
    if (platform::EffectiveHostExecutablePath().empty()) {
        return "the path of the program cannot be read";
    }
    return "no file name could be made";
}

}  // namespace

bool MakeReportFileName(std::string& name, std::uint32_t kind) {
    if (MakeFileName(name, kind)) {
        return true;
    }
    CurrentNotifier().ShowMessage("The report files cannot be written (" + WhyNoFileName() + ").",
                                  MessageIcon::kError);
    return false;
}

}  // namespace nvse
