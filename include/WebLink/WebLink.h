/*
 * WebLink: a small HTTP(S) client library that posts one buffer per request on a worker thread
 * and hands the server's answer back as a file.
 *
 * Typical use (all functions are plain C, statuses are int32_t with 0 = success):
 *
 *   WLInitialize(0);
 *   uint32_t word = WL_INTERFACE_VERSION;
 *   WLHandle session = WLOpenInet(&word);              // session != 0 && word == 0: ready
 *   int32_t status = 0;
 *   WLHandle request = WLSendDataRequest(&status, session, url, data, length, folder,
 *                                        OnEvent, context);
 *   WLSetHTTPInfo(request, 0, 1, 0, headerLines, 0, 30000);
 *   WLSetSSLInfo(request, 2);
 *   WLInitiate(session, request, 0, 0);                // the callback reports progress and the end
 *   ...
 *   WLCloseInet(session);                              // cancels, waits, frees every request
 *
 * Threads and lifetime
 * --------------------
 * WLInitiate starts one worker thread per request. The callback is called on that thread: any
 * number of progress events (kind WL_EVENT_PROGRESS) and then exactly one completion event
 * (kind WL_EVENT_COMPLETION), unless the request is cancelled by WLCloseInet, in which case the
 * request ends without a completion event.
 *
 * WLCloseInet cancels every request of the session that is still running, waits until its worker
 * thread has finished (including a callback that is running at that moment) and frees all
 * requests. Once WLCloseInet has returned, no callback of that session runs any more. A caller
 * that stops waiting for a completion (for example after its own time-out) must therefore call
 * WLCloseInet before it frees the context record or the posted data; the context and the data
 * buffer given to WLSendDataRequest must stay valid until the completion event has arrived or
 * WLCloseInet has returned. WLCloseInet must not be called from inside a callback (it returns
 * WL_E_IN_CALLBACK there instead of waiting for itself).
 *
 * The posted data is not copied: the request reads it straight from the caller's buffer while the
 * transfer runs.
 *
 * Time-out
 * --------
 * The time-out given to WLSetHTTPInfo (milliseconds) bounds the connection set-up and any stall of
 * the transfer: the request fails with libcurl's "Timeout was reached" (28) when connecting takes
 * longer, or when less than one byte per second moves in either direction for that long (rounded
 * up to whole seconds). It is deliberately not a limit on the whole transfer: a 100 MB upload over
 * a slow but working link may take many minutes and must not be cut off after 30 seconds, while a
 * server that stops answering is still detected within the time-out.
 *
 * Transport security
 * ------------------
 * https URLs are always checked: the server certificate must chain to a trusted authority and
 * must name the host (TLS 1.2 or later). There is no way to turn these checks off. The trusted
 * authorities are the system's store; when the environment variable NVSE_CA_BUNDLE names a PEM
 * file, that file replaces the store (for test set-ups with their own authority). A certificate
 * that fails the check ends the request with WL_E_TLS_VERIFY_BASE + the verification result, whose
 * text names the reason.
 *
 * Proxies come from the environment (http_proxy, https_proxy, no_proxy, all_proxy).
 *
 * Response
 * --------
 * The response body is written to a new file in the folder given to WLSendDataRequest, created
 * with mode 0600 under a fresh unique name that never follows a link. After a successful
 * completion the file belongs to the caller, who reads and deletes it. A completion with an error
 * leaves no file behind. Only the first WL_RESPONSE_LIMIT bytes of a body are kept: a longer answer
 * still completes with WL_OK, the file holds the first WL_RESPONSE_LIMIT bytes and the completion
 * carries WL_COMPLETION_TRUNCATED in its flags (the post itself was accepted by the server, so it
 * is not reported as a failure). An HTTP status other than 200 completes with
 * WL_E_HTTP_STATUS_BASE + the status.
 */
#ifndef WEBLINK_WEBLINK_H_
#define WEBLINK_WEBLINK_H_

#include <stdint.h>

#if defined(WEBLINK_BUILDING_LIBRARY)
#define WL_API __attribute__((visibility("default")))
#else
#define WL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A session or request handle; 0 is never a valid handle. */
typedef uint32_t WLHandle;

/* The value the caller puts in the word given to WLOpenInet. */
#define WL_INTERFACE_VERSION 0x0400001Au

/* Status codes. 0 is success. 1 to 999 are libcurl's own codes (CURLcode) with libcurl's texts. */
#define WL_OK 0
#define WL_E_INVALID_ARGUMENT 1001    /* a null pointer, empty URL or folder, or a bad value */
#define WL_E_INVALID_HANDLE 1002      /* no such session or request (or it was closed) */
#define WL_E_BAD_STATE 1003           /* the request was already started */
#define WL_E_OUT_OF_MEMORY 1004       /* an allocation failed */
#define WL_E_RESPONSE_FILE 1005       /* the response file could not be created or written */
#define WL_E_THREAD 1006              /* the worker thread could not be started */
#define WL_E_VERSION 1007             /* WLOpenInet was given another interface version */
#define WL_E_IN_CALLBACK 1008         /* WLCloseInet was called from inside a callback */
#define WL_E_INTERNAL 1009            /* an unexpected failure inside the library */
#define WL_E_HTTP_STATUS_BASE 0x10000 /* + HTTP status: the server did not answer 200 */
#define WL_E_TLS_VERIFY_BASE 0x20000  /* + certificate verification result (0: wrong host name) */

/* Event kinds given to the callback. */
#define WL_EVENT_PROGRESS 0
#define WL_EVENT_COMPLETION 1

/* Progress kinds (third word of a progress event). */
#define WL_PROGRESS_BYTES_SENT 2 /* amount: bytes of the posted data sent so far */

/* Completion flags. */
#define WL_COMPLETION_TRUNCATED 0x1u /* the body was longer than WL_RESPONSE_LIMIT and was cut */

#define WL_MAX_PATH 4096
#define WL_MAX_DETAIL 256
#define WL_RESPONSE_LIMIT (1024u * 1024u)

/*
 * The record a callback receives. Its words are pointer-sized slots (8 bytes here):
 *
 *   word 1 (offset  0)  error     int32: 0, or the status code of a failed request
 *   word 2 (offset  8)  context   the context pointer given to WLSendDataRequest
 *
 * progress events (kind WL_EVENT_PROGRESS, error always 0):
 *   word 3 (offset 16)  kind      int32: WL_PROGRESS_BYTES_SENT (ignore other kinds)
 *   word 4 (offset 24)  total     uint64: bytes to send in all
 *   word 5 (offset 32)  received  uint64: bytes of the answer received so far
 *   word 6 (offset 40)  reserved  0
 *   word 7 (offset 48)  amount    uint64: for WL_PROGRESS_BYTES_SENT the bytes sent so far
 *
 * completion events (kind WL_EVENT_COMPLETION):
 *   from word 3 (offset 16)  path[WL_MAX_PATH]: zero-terminated 8-bit path of the response
 *                            file; empty when error is not 0
 *   then  flags (uint32, WL_COMPLETION_TRUNCATED), http_status (int32, 0 when none came) and
 *         detail[WL_MAX_DETAIL]: zero-terminated text with libcurl's detailed reason, or empty.
 *
 * The record is valid only during the call; copy what is needed.
 */
typedef struct WLProgressData {
    int32_t kind;
    uint64_t total;
    uint64_t received;
    uint64_t reserved;
    uint64_t amount;
} WLProgressData;

typedef struct WLCompletionData {
    char path[WL_MAX_PATH];
    uint32_t flags;
    int32_t http_status;
    char detail[WL_MAX_DETAIL];
} WLCompletionData;

typedef struct WLEventRecord {
    int32_t error;
    void* context;
    union {
        WLProgressData progress;
        WLCompletionData completion;
    } data;
} WLEventRecord;

/* The callback: event kind and record. The result is not used; return 0. */
typedef int32_t (*WLEventCallback)(int32_t kind, const WLEventRecord* record);

/* Prepares the library (once per process, thread-safe); pass 0. Returns 0 on success. */
WL_API int32_t WLInitialize(int32_t flags);

/*
 * Opens a session. *version must hold WL_INTERFACE_VERSION; on success the word is set to 0 and a
 * non-zero handle is returned. Otherwise the result is 0 and the word receives the status code.
 */
WL_API WLHandle WLOpenInet(uint32_t* version);

/*
 * Sets *connected to 1 when a network interface other than loopback is up and has an address,
 * else to 0. The second word is not used (may be null). Returns 0 on success.
 */
WL_API int32_t WLGetConnectedState(int32_t* connected, uint32_t* reserved);

/* Nothing needs to be done to bring a connection up here; pass 0. Returns 0. */
WL_API int32_t WLConnect(int32_t flags);

/*
 * Makes a POST request of length bytes at data to url (http or https) on the session. folder is
 * the existing folder that receives the response file. callback and context as described above.
 * Returns the request handle and sets *status to 0, or returns 0 with *status set to the reason
 * (nothing is made when status itself is null). The request does not start until WLInitiate.
 */
WL_API WLHandle WLSendDataRequest(int32_t* status, WLHandle session, const char* url,
                                  const void* data, uint64_t length, const char* folder,
                                  WLEventCallback callback, void* context);

/*
 * Sets the header lines (CR LF separated "Name: value" lines; a Content-Length line is dropped
 * because the length of the data is sent instead) and the time-out in milliseconds (0 or less:
 * 30000). The three integer arguments before the header text and the one after it are reserved;
 * pass 0, 1, 0 and 0. Returns 0 on success.
 */
WL_API int32_t WLSetHTTPInfo(WLHandle request, int32_t reserved1, int32_t reserved2,
                             int32_t reserved3, const char* headers, int32_t reserved4,
                             int32_t timeoutMs);

/*
 * Security level of the request; pass 2. Certificate and host name checks are always on whatever
 * the level. Returns 0 on success.
 */
WL_API int32_t WLSetSSLInfo(WLHandle request, int32_t level);

/*
 * Starts the request on its own worker thread. The two integers are reserved; pass 0. Returns 0
 * when the request was started. When the worker thread cannot be started, the completion event
 * (WL_E_THREAD) is delivered before this call returns.
 */
WL_API int32_t WLInitiate(WLHandle session, WLHandle request, int32_t reserved1, int32_t reserved2);

/*
 * Writes the readable text of a status code into buffer (zero-terminated, cut to size bytes).
 * Returns 0, or WL_E_INVALID_ARGUMENT when buffer is null or size is not positive.
 */
WL_API int32_t WLGetErrorString(int32_t status, char* buffer, int32_t size);

/*
 * Closes a session: cancels its running requests, waits for their worker threads and frees every
 * request of the session. No callback of the session runs after it returns. Returns 0 on success.
 */
WL_API int32_t WLCloseInet(WLHandle session);

#ifdef __cplusplus
}
#endif

#endif /* WEBLINK_WEBLINK_H_ */
