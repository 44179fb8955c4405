/*
 * Turns any status code of the library into readable text. ErrorText tries the ranges in a fixed
 * order: libcurl's own codes from 1 to 999, then the library's own codes from the table, then the
 * HTTP status range and the certificate range, each read as an offset from its base, and last a
 * generic text that carries the number.
 */
#include "error_text.h"

#include <WebLink/WebLink.h>
#include <curl/curl.h>
#include <openssl/x509.h>

#include <array>
#include <utility>

namespace nvse::weblink {
namespace {

// Upper end of the codes handed straight to libcurl's strerror.
constexpr std::int32_t kLastCurlCode = 999;
// Width of the HTTP and certificate ranges; request.cpp clamps the offsets it adds to 0..0xFFFF,
// so they always fall inside.
constexpr std::int32_t kCodeRange = 0x10000;

struct CodeText {
    std::int32_t code;
    const char* text;
};

constexpr std::array kOwnTexts{
    CodeText{WL_OK, "No error"},
    CodeText{WL_E_INVALID_ARGUMENT, "Invalid argument"},
    CodeText{WL_E_INVALID_HANDLE, "Unknown or closed session or request handle"},
    CodeText{WL_E_BAD_STATE, "The request has already been started"},
    CodeText{WL_E_OUT_OF_MEMORY, "Out of memory"},
    CodeText{WL_E_RESPONSE_FILE, "The response file could not be created or written"},
    CodeText{WL_E_THREAD, "The request's worker thread could not be started"},
    CodeText{WL_E_VERSION, "Unsupported interface version"},
    CodeText{WL_E_IN_CALLBACK, "A session cannot be closed from inside its own callback"},
    CodeText{WL_E_INTERNAL, "Internal error of the network library"},
};

constexpr std::array kReasonPhrases{
    CodeText{301, "Moved Permanently"},
    CodeText{302, "Found"},
    CodeText{303, "See Other"},
    CodeText{307, "Temporary Redirect"},
    CodeText{308, "Permanent Redirect"},
    CodeText{400, "Bad Request"},
    CodeText{401, "Unauthorized"},
    CodeText{403, "Forbidden"},
    CodeText{404, "Not Found"},
    CodeText{405, "Method Not Allowed"},
    CodeText{407, "Proxy Authentication Required"},
    CodeText{408, "Request Timeout"},
    CodeText{411, "Length Required"},
    CodeText{413, "Payload Too Large"},
    CodeText{414, "URI Too Long"},
    CodeText{415, "Unsupported Media Type"},
    CodeText{429, "Too Many Requests"},
    CodeText{500, "Internal Server Error"},
    CodeText{501, "Not Implemented"},
    CodeText{502, "Bad Gateway"},
    CodeText{503, "Service Unavailable"},
    CodeText{504, "Gateway Timeout"},
};

// Linear scan that returns the first entry whose code matches, or nullptr when none does.
template <std::size_t N>
const char* Lookup(const std::array<CodeText, N>& table, std::int32_t code) {
    for (const auto& entry : table) {
        if (entry.code == code) {
            return entry.text;
        }
    }
    return nullptr;
}

std::string HttpStatusText(std::int32_t status) {
    std::string text = "The server answered with HTTP status " + std::to_string(status);
    // A status without a table entry keeps just the number: 404 gives "... HTTP status 404 (Not
    // Found)", while 418 gives "... HTTP status 418".
    if (const char* phrase = Lookup(kReasonPhrases, status)) {
        text += std::string(" (") + phrase + ")";
    }
    return text;
}

std::string CertificateText(std::int32_t verifyResult) {
    std::string text = "TLS certificate verification failed: ";
    // 0 is what request.cpp's CertificateResult reports for a host name mismatch, so it gets its
    // own wording instead of OpenSSL's.
    if (verifyResult == 0) {
        return text + "the certificate was not issued for the server's host name";
    }
    return text + X509_verify_cert_error_string(verifyResult) + " (verification result " +
           std::to_string(verifyResult) + ")";
}

}  // namespace

std::string ErrorText(std::int32_t status) {
    if (status > 0 && status <= kLastCurlCode) {
        return curl_easy_strerror(static_cast<CURLcode>(status));
    }
    if (const char* own = Lookup(kOwnTexts, status)) {
        return own;
    }
    // Example: WL_E_HTTP_STATUS_BASE + 503 yields the text for HTTP status 503.
    if (status >= WL_E_HTTP_STATUS_BASE && status < WL_E_HTTP_STATUS_BASE + kCodeRange) {
        return HttpStatusText(status - WL_E_HTTP_STATUS_BASE);
    }
    if (status >= WL_E_TLS_VERIFY_BASE && status < WL_E_TLS_VERIFY_BASE + kCodeRange) {
        return CertificateText(status - WL_E_TLS_VERIFY_BASE);
    }
    return "Unknown network library error " + std::to_string(status);
}

}  // namespace nvse::weblink
