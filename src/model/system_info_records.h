// The system information records an upload-data object keeps while its data-init flags ask
// for them: operating system (0x01), environment (0x02) and processor (0x04).
//
// They hold nothing yet: gathering the figures and writing them into the payload document are
// added with the payload builder.
#ifndef NVSE_MODEL_SYSTEM_INFO_RECORDS_H_
#define NVSE_MODEL_SYSTEM_INFO_RECORDS_H_

#include <cstdint>

class OsInfo {
public:
    OsInfo();
    ~OsInfo();

    std::uint32_t GetMajorVersion() const { return majorVersion_; }
    std::uint32_t GetMinorVersion() const { return minorVersion_; }
    double GetBrowserVersionNumber() const { return browserVersionNumber_; }

private:
    std::uint32_t majorVersion_ = 0;
    std::uint32_t minorVersion_ = 0;
    double browserVersionNumber_ = 0.0;
};

class EnvInfo {
public:
    EnvInfo();
    ~EnvInfo();
};

class ProcessorInfo {
public:
    ProcessorInfo();
    ~ProcessorInfo();
};

#endif  // NVSE_MODEL_SYSTEM_INFO_RECORDS_H_
