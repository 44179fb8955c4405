/*
 * Out-of-line defaulted constructors and destructors for the operating system, environment and
 * processor records.
 */
#include "model/system_info_records.h"

OsInfo::OsInfo() = default;
OsInfo::~OsInfo() = default;

EnvInfo::EnvInfo() = default;
EnvInfo::~EnvInfo() = default;

ProcessorInfo::ProcessorInfo() = default;
ProcessorInfo::~ProcessorInfo() = default;
