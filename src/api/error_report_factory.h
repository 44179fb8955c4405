// Makes the upload-data objects of the programmer-error and crash entry points.
#ifndef NVSE_API_ERROR_REPORT_FACTORY_H_
#define NVSE_API_ERROR_REPORT_FACTORY_H_

#include <memory>

#include "NVSendError20/NVSendError20.h"

namespace nvse {

// A programmer-error report (a ProgErrorData) with the given ID, line and source file; a null
// file name counts as empty.
std::unique_ptr<UploadData> MakeProgErrorReport(unsigned int errorId, unsigned int lineNumber,
                                                const char* sourceFileName);

}  // namespace nvse

#endif  // NVSE_API_ERROR_REPORT_FACTORY_H_
