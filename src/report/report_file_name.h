// Names of the report files in the private temporary folder, and their place in a report's
// file list.
#ifndef NVSE_REPORT_REPORT_FILE_NAME_H_
#define NVSE_REPORT_REPORT_FILE_NAME_H_

#include <cstdint>
#include <string>

class UploadData;

namespace nvse {

// MakeFileName for one of the report file kinds. When no name can be made (the temporary folder
// is refused, or the host executable's path cannot be read) the user is told why, in an error
// message, and false is returned: nothing may then be written.
bool MakeReportFileName(std::string& name, std::uint32_t kind);

// Lists a file the library wrote itself (report header, payload document, dump) in data's file
// list unless it is there already: a rebuilt report, or a second send of the same object, lists
// each of these files once (a second send's file replaces the first send's, whose working folder
// is gone).
void AddWorkingFile(UploadData& data, const std::string& path, const std::string& description);

}  // namespace nvse

#endif  // NVSE_REPORT_REPORT_FILE_NAME_H_
