// The ten exported functions. None lets an exception out; bad arguments give a status code.
#include <WebLink/WebLink.h>
#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "common/network_state.h"
#include "error_text.h"
#include "handle_registry.h"
#include "request.h"

namespace nvse::weblink {
namespace {

// The longest folder path that still leaves room for the response file's name in an event.
constexpr std::size_t kMaxFolderLength = WL_MAX_PATH - 64;

// libcurl's global init runs at most once per process and is shared by WLInitialize and
// WLOpenInet. Its first result is stored, so a failed init returns the same curl code on every
// later call and is never retried. Any nonzero curl code is passed through as a plain int32.
std::int32_t InitializeOnce() {
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return result == CURLE_OK ? WL_OK : static_cast<std::int32_t>(result);
}

// Runs body and turns any exception into a status code.
template <typename Body>
std::int32_t Guarded(Body body) noexcept {
    // Catching bad_alloc on its own lets callers tell an allocation failure apart from every other
    // exception, which becomes WL_E_INTERNAL.
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return WL_E_OUT_OF_MEMORY;
    } catch (...) {
        return WL_E_INTERNAL;
    }
}

bool IsEmpty(const char* text) {
    return text == nullptr || *text == '\0';
}

// Null data with length 0 passes and gives an empty body, but null data with any nonzero length
// fails. A folder of exactly kMaxFolderLength characters passes, and one more character fails.
std::int32_t CheckRequestArguments(const char* url, const void* data, std::uint64_t length,
                                   const char* folder, WLEventCallback callback) {
    if (IsEmpty(url) || IsEmpty(folder) || callback == nullptr) {
        return WL_E_INVALID_ARGUMENT;
    }
    if (data == nullptr && length != 0) {
        return WL_E_INVALID_ARGUMENT;
    }
    if (std::strlen(folder) > kMaxFolderLength) {
        return WL_E_INVALID_ARGUMENT;
    }
    return WL_OK;
}

// The session is checked before anything is built. If AddRequest returns 0, the request is not
// usable and the caller sees an invalid handle with handle left at 0.
std::int32_t CreateRequest(WLHandle& handle, WLHandle session, RequestTarget target) {
    auto& registry = HandleRegistry::Instance();
    if (!registry.HasSession(session)) {
        return WL_E_INVALID_HANDLE;
    }
    auto request = std::make_shared<Request>(std::move(target));
    handle = registry.AddRequest(session, std::move(request));
    return handle != 0 ? WL_OK : WL_E_INVALID_HANDLE;
}

}  // namespace
}  // namespace nvse::weblink

using nvse::weblink::Guarded;
using nvse::weblink::HandleRegistry;
using nvse::weblink::Request;

extern "C" {

// The argument is ignored, and each call only makes sure the global init has run.
WL_API int32_t WLInitialize(int32_t) {
    return Guarded([] { return nvse::weblink::InitializeOnce(); });
}

// version is both input and output. The caller passes the interface version it expects and gets
// the status code back in its place. A mismatch writes WL_E_VERSION there and returns session 0.
WL_API WLHandle WLOpenInet(uint32_t* version) {
    if (version == nullptr) {
        return 0;
    }
    WLHandle session = 0;
    const std::int32_t status = Guarded([&] {
        if (*version != WL_INTERFACE_VERSION) {
            return WL_E_VERSION;
        }
        if (const auto init = nvse::weblink::InitializeOnce(); init != WL_OK) {
            return init;
        }
        session = HandleRegistry::Instance().OpenSession();
        return WL_OK;
    });
    *version = static_cast<uint32_t>(status);
    return status == WL_OK ? session : 0;
}

// The second argument is ignored. connected is written only when the check succeeds.
WL_API int32_t WLGetConnectedState(int32_t* connected, uint32_t*) {
    if (connected == nullptr) {
        return WL_E_INVALID_ARGUMENT;
    }
    return Guarded([&] {
        *connected = nvse::common::IsNetworkAlive() ? 1 : 0;
        return WL_OK;
    });
}

// It ignores its argument and always reports success.
WL_API int32_t WLConnect(int32_t) {
    return WL_OK;
}

// A null status returns 0 before the arguments are checked. On success the request is only
// registered, and it does not run until WLInitiate is called.
WL_API WLHandle WLSendDataRequest(int32_t* status, WLHandle session, const char* url,
                                  const void* data, uint64_t length, const char* folder,
                                  WLEventCallback callback, void* context) {
    if (status == nullptr) {
        return 0;  // a request whose status cannot be told is not made
    }
    WLHandle handle = 0;
    const std::int32_t result = Guarded([&] {
        const auto check =
            nvse::weblink::CheckRequestArguments(url, data, length, folder, callback);
        if (check != WL_OK) {
            return check;
        }
        nvse::weblink::RequestTarget target{session, url, data, length, folder, callback, context};
        return nvse::weblink::CreateRequest(handle, session, std::move(target));
    });
    *status = result;
    return result == WL_OK ? handle : 0;
}

// Only headers and timeoutMs are used, and the other integer arguments are ignored. Null headers
// are passed as an empty string.
WL_API int32_t WLSetHTTPInfo(WLHandle request, int32_t, int32_t, int32_t, const char* headers,
                             int32_t, int32_t timeoutMs) {
    return Guarded([&] {
        const auto found = HandleRegistry::Instance().FindRequest(request);
        if (!found) {
            return WL_E_INVALID_HANDLE;
        }
        return found->SetHttpInfo(headers != nullptr ? headers : "", timeoutMs);
    });
}

WL_API int32_t WLSetSSLInfo(WLHandle request, int32_t level) {
    return Guarded([&] {
        const auto found = HandleRegistry::Instance().FindRequest(request);
        return found ? found->SetSecurityLevel(level) : WL_E_INVALID_HANDLE;
    });
}

// An existing request handle is still rejected when it belongs to a different session than the one
// given.
WL_API int32_t WLInitiate(WLHandle session, WLHandle request, int32_t, int32_t) {
    return Guarded([&] {
        const auto found = HandleRegistry::Instance().FindRequest(request);
        if (!found || found->session() != session) {
            return WL_E_INVALID_HANDLE;
        }
        return found->Start();
    });
}

// The buffer is emptied first so it holds a valid string even if building the text throws. With
// size 8 and a 20-character text, 7 characters and a terminator are written.
WL_API int32_t WLGetErrorString(int32_t status, char* buffer, int32_t size) {
    if (buffer == nullptr || size <= 0) {
        return WL_E_INVALID_ARGUMENT;
    }
    buffer[0] = '\0';
    return Guarded([&] {
        const std::string text = nvse::weblink::ErrorText(status);
        const auto count = std::min(text.size(), static_cast<std::size_t>(size) - 1);
        std::memcpy(buffer, text.data(), count);
        buffer[count] = '\0';
        return WL_OK;
    });
}

// The call is refused while Request::InCallback() is true, before anything is removed. Otherwise
// the session and its requests leave the registry first, and each collected request is then
// cancelled and joined.
WL_API int32_t WLCloseInet(WLHandle session) {
    if (Request::InCallback()) {
        return WL_E_IN_CALLBACK;
    }
    return Guarded([&] {
        std::vector<std::shared_ptr<Request>> requests;
        if (!HandleRegistry::Instance().RemoveSession(session, requests)) {
            return WL_E_INVALID_HANDLE;
        }
        for (const auto& request : requests) {
            request->CancelAndJoin();
        }
        return WL_OK;
    });
}

}  // extern "C"
