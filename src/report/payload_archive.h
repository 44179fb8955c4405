// Packs the report's file list into the payload archive.
#ifndef NVSE_REPORT_PAYLOAD_ARCHIVE_H_
#define NVSE_REPORT_PAYLOAD_ARCHIVE_H_

#include <string>

class UploadData;

namespace nvse {

// Writes the archive at archivePath; 1 on success, 0 after telling the user what failed.
int BuildPayloadArchive(UploadData& data, const std::string& archivePath);

}  // namespace nvse

#endif  // NVSE_REPORT_PAYLOAD_ARCHIVE_H_
