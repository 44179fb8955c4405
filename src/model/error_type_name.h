// The text written for each error type.
#ifndef NVSE_MODEL_ERROR_TYPE_NAME_H_
#define NVSE_MODEL_ERROR_TYPE_NAME_H_

#include "NVSendError20/NVSendError20.h"

namespace nvse {

// "Unknown", "UnhandledException", "ProgrammersError", "ProgrmmersFatalError"; "Unknown" for
// any value outside the table.
const char* ErrorTypeName(ERROR_TYPE type);

}  // namespace nvse

#endif  // NVSE_MODEL_ERROR_TYPE_NAME_H_
