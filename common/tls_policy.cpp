/*
 * Sets the TLS options on one libcurl handle through a chain of &&, so the first option libcurl
 * refuses stops the rest and makes the result false.
 */
#include "common/tls_policy.h"

#include <curl/curl.h>

#include <cstdlib>

namespace nvse::common {

bool ApplyTlsPolicy(void* easyHandle) {
    CURL* easy = static_cast<CURL*>(easyHandle);
    // VERIFYHOST 2 requires the certificate to name the host, and SSLVERSION sets TLS 1.2 as the
    // lowest version accepted.
    bool ok = curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYPEER, 1L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYHOST, 2L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2) == CURLE_OK;
    const char* bundle = std::getenv("NVSE_CA_BUNDLE");
    // An unset or empty variable leaves libcurl's default authorities in place.
    if (ok && bundle != nullptr && *bundle != '\0') {
        // The named bundle is then the whole trust store.
        ok = curl_easy_setopt(easy, CURLOPT_CAINFO, bundle) == CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr) == CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_PROXY_CAINFO, bundle) == CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_PROXY_CAPATH, nullptr) == CURLE_OK;
    }
    return ok;
}

}  // namespace nvse::common
