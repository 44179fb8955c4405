// The exchange log: one framed block per report, one record per step of the exchange.
#ifndef NVSE_SETTINGS_EXCHANGE_LOG_FILE_H_
#define NVSE_SETTINGS_EXCHANGE_LOG_FILE_H_

#include <string>
#include <string_view>

#include "platform/files/private_file.h"
#include "settings/log_record_kind.h"

namespace nvse {

class ExchangeLogFile {
  public:
    ExchangeLogFile() = default;
    ~ExchangeLogFile();
    ExchangeLogFile(const ExchangeLogFile&) = delete;
    ExchangeLogFile& operator=(const ExchangeLogFile&) = delete;

    // Opens the log on the first record (writing the opening stamp), then appends the record.
    int WriteRecord(std::string_view text, LOG_RECORD_KIND kind);
    // Writes the closing line and closes the file, when it is open.
    void Close();

  private:
    bool Open();
    platform::AppendOnlyFile file_;
};

}  // namespace nvse

#endif  // NVSE_SETTINGS_EXCHANGE_LOG_FILE_H_
