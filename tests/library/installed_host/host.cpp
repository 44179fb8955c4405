// A host that knows the library only through its installed package: it names its product,
// makes a report object and asks the library whether the object is valid.
#include <NVSendError20/NVSendError20.h>

#include <cstdio>

int main() {
    UDSetProdInfo("Installed Host", nullptr, "1.0", nullptr, nullptr, nullptr, 0);
    UploadData data;
    std::printf("%s %s %d\n", ReportTypeName(REPORT_TYPE_ERROR), data.GetProdInfo().GetProdName(),
                UDIsValidData(&data));
    return 0;
}
