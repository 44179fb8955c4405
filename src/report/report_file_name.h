// Names of the report files in the private temporary folder.
#ifndef NVSE_REPORT_REPORT_FILE_NAME_H_
#define NVSE_REPORT_REPORT_FILE_NAME_H_

#include <cstdint>
#include <string>

namespace nvse {

// MakeFileName for one of the report file kinds. When no name can be made (the temporary folder
// is refused, or the host executable's path cannot be read) the user is told why, in an error
// message, and false is returned: nothing may then be written.
bool MakeReportFileName(std::string& name, std::uint32_t kind);

}  // namespace nvse

#endif  // NVSE_REPORT_REPORT_FILE_NAME_H_
