// A plain libcurl client for talking to the collector in tests.
#ifndef NVSE_TESTS_COLLECTOR_HTTP_CLIENT_H_
#define NVSE_TESTS_COLLECTOR_HTTP_CLIENT_H_

#include <string>
#include <vector>

namespace nvse::test {

struct HttpResult {
    int curlCode = 0;  // 0: a complete answer came
    long status = 0;
    std::string body;
};

// POSTs body with the given Content-Type value (empty: no Content-Type header at all).
HttpResult Post(const std::string& url, const std::string& contentType, const std::string& body,
                long timeoutMs = 60000);
HttpResult Get(const std::string& url);

// The text of the first element called name in an XML text, or "" when there is none.
std::string ElementText(const std::string& xml, const std::string& name);

}  // namespace nvse::test

#endif  // NVSE_TESTS_COLLECTOR_HTTP_CLIENT_H_
