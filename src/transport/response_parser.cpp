// Until the answer parser is part of the build, every answer counts as unreadable: the flow
// then shows the plain thank-you text and uploads no payload.
#include "transport/response_parser.h"

#include "platform/xml_dom.h"
#include "transport/upload_data_handler.h"

namespace nvse {

ResponseParser::ResponseParser(std::u16string response, ResponseRecord* record)
    : response_(std::move(response)), record_(record) {}

std::int32_t ResponseParser::Parse(UploadDataHandler* handler) {
    if (handler != nullptr) {
        handler->LogExchange("The server's answer cannot be read: no answer parser in this build.",
                             LOG_ERROR_PARSING_XML);
    }
    return platform::kXmlFailed;
}

}  // namespace nvse
