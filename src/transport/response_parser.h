// Reads the collection server's answer into a ResponseRecord.
#ifndef NVSE_TRANSPORT_RESPONSE_PARSER_H_
#define NVSE_TRANSPORT_RESPONSE_PARSER_H_

#include <cstdint>
#include <optional>
#include <string>

#include "NVSendError20/NVSendError20.h"
#include "platform/xml/xml_dom.h"

namespace nvse {

class UploadDataHandler;

struct ResponseRecord {
    std::int32_t reportId = 0;
    std::int32_t backOff = 0;
    // Up to 1024 characters of UTF-8, so up to four bytes each.
    FixedText<4 * 1024 + 1> details;
    std::int32_t reportStatus = 0;
    std::int32_t referenceNumber = 0;
    std::int32_t sendPayload = 1;  // the payload is wanted unless the answer says otherwise
};

class ResponseParser {
  public:
    ResponseParser(std::u16string response, ResponseRecord* record);
    // The answer as its bytes came: the byte load sees them as they are, so that the encoding
    // its declaration names is honoured; the later attempts read them as UTF-8.
    ResponseParser(std::string rawAnswer, ResponseRecord* record);

    // 0 when the answer was loaded and walked; otherwise the result of the last load attempt.
    // Each failed load is logged through handler (which may be null) as a parse error.
    std::int32_t Parse(UploadDataHandler* handler);

    // Replaces node with its first element child named RPN; unchanged when there is none.
    static void FindRootElement(platform::XmlNode& node);
    // Walks every node below node depth first and stores the recognised elements. Returns 0.
    std::int32_t ReadResponseElements(const platform::XmlNode& node);

  private:
    platform::XmlStatus LoadWithoutUtf8Declaration(platform::XmlDocument& document,
                                                   UploadDataHandler* handler);
    void StoreElement(const std::u16string& name, const std::string& value);

    std::u16string response_;
    std::optional<std::string> rawAnswer_;
    ResponseRecord* record_;
};

}  // namespace nvse

#endif  // NVSE_TRANSPORT_RESPONSE_PARSER_H_
