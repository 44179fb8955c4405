/*
 * Builds a programmer-error report: a new ProgErrorData filled with the error ID, line and source
 * file, returned as an owned UploadData.
 */
#include "api/error_report_factory.h"

namespace nvse {

std::unique_ptr<UploadData> MakeProgErrorReport(unsigned int errorId, unsigned int lineNumber,
                                                const char* sourceFileName) {
    auto report = std::make_unique<ProgErrorData>();
    report->SetProgErrorData(errorId, lineNumber, sourceFileName);
    return report;
}

}  // namespace nvse
