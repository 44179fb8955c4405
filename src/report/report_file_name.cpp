/*
 * Makes the report file names, telling the user why when none can be made, and enters the files
 * the library writes into a report's file list. AddWorkingFile does nothing for a path already
 * listed. It overwrites an entry whose base name matches and which sits in a work folder, keeping
 * its description slot in step. Otherwise it appends the path through AddFile.
 */
#include "report/report_file_name.h"

#include <algorithm>
#include <vector>

#include "NVSendError20/NVSendError20.h"
#include "notice/notifier.h"
#include "platform/files/host_executable_override.h"
#include "platform/files/paths.h"
#include "platform/files/work_folder.h"
#include "settings/file_names.h"

namespace nvse {
namespace {

// The checks run in a fixed order: the private temporary folder first, with its own reason when
// one is given, then the host executable path. When both look fine, a generic text is returned.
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

void AddWorkingFile(UploadData& data, const std::string& path, const std::string& description) {
    std::vector<std::string>& files = data.GetFileList();
    if (std::find(files.begin(), files.end(), path) != files.end()) {
        return;
    }
    // An object sent before holds that send's file of the same name, in a working folder that
    // is gone now: this send's file takes its place.
    const std::string name = path.substr(path.rfind('/') + 1);
    for (std::size_t at = 0; at < files.size(); ++at) {
        if (files[at].substr(files[at].rfind('/') + 1) != name ||
            !platform::IsInAWorkFolder(files[at])) {
            continue;
        }
        files[at] = path;
        std::vector<std::string>& descriptions = data.GetFileDescriptionList();
        // The description list may be shorter than the file list, so it is written only when the
        // slot exists; an empty description is replaced by the path.
        if (at < descriptions.size()) {
            descriptions[at] = description.empty() ? path : description;
        }
        return;
    }
    data.AddFile(path, description);
}

}  // namespace nvse
