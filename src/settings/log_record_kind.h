#ifndef NVSE_SETTINGS_LOG_RECORD_KIND_H_
#define NVSE_SETTINGS_LOG_RECORD_KIND_H_

namespace nvse {

// Kinds of exchange-log records; each record carries its kind's label.
enum LOG_RECORD_KIND : int {
    LOG_REQUEST_HTTP_HEADER = 0,
    LOG_REQUEST_XML_STRING = 1,
    LOG_REQUEST_STATUS = 2,
    LOG_RESPONSE_HTTP_HEADER = 3,
    LOG_RESPONSE_XML = 4,
    LOG_PAYLOAD_HTTP_HEADER = 5,
    LOG_POSTING_TO_URL = 6,
    LOG_ERROR_PARSING_XML = 7,
    LOG_NETWORK_CONNECTION_ERROR = 8,
    LOG_INTERNET_CLIENT_TYPE = 9,
    LOG_MESSAGE = 10,  // a message shown to (or, without a display, meant for) the user
};

// The label of a kind ("Request HTTP Header:", ...); "Unknown:" outside the table.
const char* LogRecordLabel(LOG_RECORD_KIND kind);

}  // namespace nvse

#endif  // NVSE_SETTINGS_LOG_RECORD_KIND_H_
