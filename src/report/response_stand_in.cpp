// Reading the server's answer into the report status is not part of this build yet: the
// answer is parsed and then set aside.
#include "NVSendError20/NVSendError20.h"
#include "platform/xml/xml_dom.h"

int UploadData::ProcessRespond(const std::u16string& response) {
    nvse::platform::XmlStatus status = nvse::platform::kXmlOk;
    std::unique_ptr<nvse::platform::XmlDocument> document =
        nvse::platform::XmlDocument::Create(&status);
    if (document != nullptr) {
        document->LoadString(response);
    }
    return 1;
}
