#include "settings/exchange_log_file.h"

#include <string>

#include "platform/clock/clock.h"
#include "settings/file_names.h"

namespace nvse {
namespace {

constexpr const char* kOpeningStamp =
    "\n###################%A, %B %d, %I:%M:%S#####################\n";
constexpr const char* kClosingLine =
    "\n#################################################################\n\n";

// The log is a text file with CR LF line ends: every line feed of what is written, a record's
// own text included, is preceded by a carriage return.
std::string WithCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16 + 8);
    for (const char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

std::string FormatRecord(std::string_view text, LOG_RECORD_KIND kind) {
    std::string record = "******UploadData:  ";
    record += LogRecordLabel(kind);
    record += " ************* \n";
    record += text;
    record += "\n\n";
    return record;
}

}  // namespace

ExchangeLogFile::~ExchangeLogFile() {
    Close();
}

int ExchangeLogFile::WriteRecord(std::string_view text, LOG_RECORD_KIND kind) {
    const std::string record = WithCrLf(FormatRecord(text, kind));
    if (!file_.IsOpen() && !Open()) {
        // Without a log the exchange still goes on; the record is dropped.
        return 0;
    }
    file_.Append(record);
    return 0;
}

void ExchangeLogFile::Close() {
    if (!file_.IsOpen()) {
        return;
    }
    file_.Append(WithCrLf(kClosingLine));
    file_.Close();
}

bool ExchangeLogFile::Open() {
    std::string name;
    if (!MakeFileName(name, FNK_LOG_FILE)) {
        return false;
    }
    const std::string stamp = platform::FormatLocalTime(platform::NowSeconds(), kOpeningStamp);
    if (!file_.Open(name)) {
        return false;
    }
    file_.Append(WithCrLf(stamp));
    return true;
}

}  // namespace nvse
