// The library's settings, read afresh from section CONFIG of SendError.ini beside the host
// executable each time a record is made.
#ifndef NVSE_SETTINGS_UD_PREFS_H_
#define NVSE_SETTINGS_UD_PREFS_H_

#include <cstdint>
#include <string>

#include "NVSendError20/NVSendError20.h"

namespace nvse {

class UDPrefs {
  public:
    UDPrefs();

    int GetAskArchiveLocation() const { return askArchiveLocation_; }
    int GetSkipPosting() const { return skipPosting_; }
    int GetCleanUp() const { return cleanUp_; }
    int GetReportBuildArgument() const { return reportBuildArgument_; }
    const char* GetSend2Url() const { return send2Url_.c_str(); }
    const char* GetDtdUrl() const { return dtdUrl_.c_str(); }
    std::int32_t GetInetSession() const { return inetSession_; }
    std::uint32_t GetMinidumpFlags() const { return minidumpFlags_; }
    std::int32_t GetShowErrorCodeRepID() const { return showErrorCodeRepId_; }
    std::int32_t GetLogFileLocation() const { return logFileLocation_; }

    // Answers used when no one can be asked (no display): send the report? retry a failed
    // post? Both default to no.
    std::int32_t GetNonInteractiveSend() const { return nonInteractiveSend_; }
    std::int32_t GetNonInteractiveRetry() const { return nonInteractiveRetry_; }
    // The sign-on and proxy credentials are read on their own (settings/credentials.h).

    static std::uint32_t MinidumpFlagsFromSetting(std::int32_t value);

    // The settings file when it cannot be read (every setting then has its built-in value),
    // with the reason in *why; empty when it can be read.
    static std::string UnreadableSettingsFile(std::string* why);

  private:
    int askArchiveLocation_ = 0;
    int skipPosting_ = 0;
    int cleanUp_ = 1;
    int reportBuildArgument_ = 0;
    FixedText<648> send2Url_;
    FixedText<648> dtdUrl_;
    std::int32_t inetSession_ = 0;
    std::uint32_t minidumpFlags_ = 0;
    std::int32_t showErrorCodeRepId_ = 1;
    std::int32_t logFileLocation_ = 0;
    std::int32_t nonInteractiveSend_ = 0;
    std::int32_t nonInteractiveRetry_ = 0;
};

}  // namespace nvse

#endif  // NVSE_SETTINGS_UD_PREFS_H_
