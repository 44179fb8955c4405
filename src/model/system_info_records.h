// The system information records an upload-data object keeps while its data-init flags ask
// for them: operating system (0x01), environment (0x02) and processor (0x04).
#ifndef NVSE_MODEL_SYSTEM_INFO_RECORDS_H_
#define NVSE_MODEL_SYSTEM_INFO_RECORDS_H_

#include "model/env_info.h"
#include "model/os_info.h"
#include "model/processor_info.h"

#endif  // NVSE_MODEL_SYSTEM_INFO_RECORDS_H_
