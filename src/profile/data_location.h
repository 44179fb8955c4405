// The host product's data location: which product and version its data folders belong to.
#ifndef NVSE_PROFILE_DATA_LOCATION_H_
#define NVSE_PROFILE_DATA_LOCATION_H_

#include <string>

namespace Orvane::Utilities {

// Product name, version and a third part, as given to UtilProfileLoad or learnt from the host.
struct PersistentDataLocation {
    bool isSet = false;
    std::string productName;
    std::string version;
    std::string third;
};

// The host's function that tells a library which edition and major version it is:
//   extern "C" int AppKnowsAboutFileRedirection(int* edition, int* majorVersion);
// It returns nonzero when it filled both.
using AppKnowsAboutFileRedirectionFunction = int (*)(int* edition, int* majorVersion);

// The location the host describes through AppKnowsAboutFileRedirection: the edition's product
// name and the version "<major>.0". Not set when the host exports no such function or it
// answers 0.
PersistentDataLocation LocationFromHost();

// The product name of an edition; unknown editions are "Norvik".
std::string EditionName(int edition);

// The location UtilProfileLoad made for the process (not set until it is called). It places
// the data folders, and the trace file too.
const PersistentDataLocation& LoadedDataLocation();
void SetLoadedDataLocation(PersistentDataLocation location);

}  // namespace Orvane::Utilities

#endif  // NVSE_PROFILE_DATA_LOCATION_H_
