/*
 * Wraps libcurl's easy interface for the tests. Post and Get each set up a fresh handle, owned by
 * a unique_ptr that frees it on return, and hand it to Perform, which gathers the body through
 * Collect and reads the status. ElementText then pulls element text out of answers by plain string
 * search, with no XML parsing.
 */
#include "http_client.h"

#include <curl/curl.h>

#include <memory>

namespace nvse::test {
namespace {

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// libcurl's write callback: appends each chunk to the string given as WRITEDATA and returns the
// full count, since any other return value makes libcurl abort the transfer.
std::size_t Collect(char* bytes, std::size_t size, std::size_t count, void* target) {
    static_cast<std::string*>(target)->append(bytes, size * count);
    return size * count;
}

HttpResult Perform(CURL* easy) {
    HttpResult result;
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &result.body);
    // NOSIGNAL keeps libcurl from using signals for its time-outs, which matters because tests run
    // requests on other threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    result.curlCode = curl_easy_perform(easy);
    // The status stays 0 when no answer came, as after a time-out.
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &result.status);
    return result;
}

}  // namespace

HttpResult Post(const std::string& url, const std::string& contentType, const std::string& body,
                long timeoutMs) {
    const std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    const std::string typeLine = "Content-Type: " + contentType;
    std::unique_ptr<curl_slist, ListDeleter> headers(
        curl_slist_append(nullptr, contentType.empty() ? "Content-Type:" : typeLine.c_str()));
    // An empty Expect: stops libcurl from sending Expect: 100-continue with larger bodies and
    // waiting for the server's go-ahead.
    headers.reset(curl_slist_append(headers.release(), "Expect:"));
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT_MS, timeoutMs);
    return Perform(easy.get());
}

HttpResult Get(const std::string& url) {
    const std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT_MS, 60000L);
    return Perform(easy.get());
}

std::string ElementText(const std::string& xml, const std::string& name) {
    const std::string open = "<" + name + ">";
    const auto start = xml.find(open);
    if (start == std::string::npos) {
        return {};
    }
    const auto end = xml.find("</" + name + ">", start);
    if (end == std::string::npos) {
        return {};
    }
    // Takes the first open tag and the first close tag after it: "<a>x</a>" with name a gives "x".
    return xml.substr(start + open.size(), end - start - open.size());
}

}  // namespace nvse::test
