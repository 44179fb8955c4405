// The rerouted profile functions as the library's own code calls them: the settings library's
// exported functions (OrvaneUtilities.h), under the library's namespace. Each writes a trace line
// (when tracing is switched on) and hands the request to the process-wide
// PersistentKeyValueMapManager.
#ifndef NVSE_PROFILE_REROUTED_INI_FUNCTIONS_H_
#define NVSE_PROFILE_REROUTED_INI_FUNCTIONS_H_

#include "OrvaneUtilities/OrvaneUtilities.h"

namespace nvse::profile {

using ::_UtilGetPrivateProfileInt;
using ::_UtilGetPrivateProfileSection;
using ::_UtilGetPrivateProfileSectionNames;
using ::_UtilGetPrivateProfileString;
using ::_UtilGetProfileInt;
using ::_UtilGetProfileString;
using ::_UtilWritePrivateProfileSection;
using ::_UtilWritePrivateProfileString;
using ::_UtilWriteProfileString;
using ::UtilProfileLoad;
using ::UtilProfileUnload;

}  // namespace nvse::profile

#endif  // NVSE_PROFILE_REROUTED_INI_FUNCTIONS_H_
