// The POST through libcurl.
#include "platform/http_post.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace fennick::platform {
namespace {

// curl_global_init must run once before any handle is used and is not thread-safe; call_once runs
// it on the first post, from whichever thread.
void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Write-callback state: the outcome whose body grows, its byte cap, and whether the cap ended the
// transfer.
struct Collected {
    HttpOutcome* out;
    size_t limit;
    bool too_large = false;
};

// Each chunk is size*count bytes, and the body may reach limit exactly. Example: limit 10 with 8
// bytes held; a 4-byte chunk would make 12, so it is dropped and too_large set.
size_t collect_body(char* data, size_t size, size_t count, void* user) {
    auto* c = static_cast<Collected*>(user);
    const size_t n = size * count;
    if (c->out->body.size() + n > c->limit) {
        c->too_large = true;
        return 0;  // curl ends the transfer with a write error
    }
    c->out->body.append(data, n);
    return n;
}

struct CurlEasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct CurlListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

HttpOutcome post_json(const HttpPost& request) {
    init_curl_once();
    HttpOutcome out;
    const auto failed = [&out](HttpFailure failure, std::string text) {
        out.failure = failure;
        out.error_text = std::move(text);
        return out;
    };
    std::unique_ptr<CURL, CurlEasyDeleter> curl(curl_easy_init());
    if (!curl) return failed(HttpFailure::not_sent, "cannot create HTTP client");

    std::unique_ptr<curl_slist, CurlListDeleter> headers;
    // curl_slist_append returns the list's head, or null with the old list intact; release comes
    // first so that reset cannot free nodes that now belong to next.
    auto add_header = [&headers](const std::string& line) {
        curl_slist* next = curl_slist_append(headers.get(), line.c_str());
        if (next == nullptr) return false;
        (void)headers.release();
        headers.reset(next);
        return true;
    };
    if (!add_header("Authorization: Bearer " + request.bearer_token) || !add_header("Content-Type: application/json"))
        return failed(HttpFailure::not_sent, "out of memory");

    Collected collected{&out, request.max_body_bytes};
    char error_buffer[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // NOSIGNAL keeps curl from using signals for its timeouts, which multithreaded callers need.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    // POSTFIELDS does not copy the bytes, so request.json_body must outlive curl_easy_perform,
    // which it does within this call.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.json_body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.json_body.size()));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_timeout.count()));
    // One client per call: no connection shared with other calls.
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // An empty string asks for every compression curl supports, and the body is decoded before
    // collect_body sees it.
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &collected);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);

    const CURLcode code = curl_easy_perform(c);
    // The status is read after failures too; it stays 0 when no reply head arrived.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &out.status);
    if (code == CURLE_OK) return out;
    // The handle's detailed message is preferred over the generic text for the code.
    std::string text = error_buffer[0] != '\0' ? std::string(error_buffer) : curl_easy_strerror(code);
    if (collected.too_large) return failed(HttpFailure::body_too_large, std::move(text));
    // The reply's head came but its body broke off: a reading failure, unless time ran out.
    if (out.status != 0 && code != CURLE_OPERATION_TIMEDOUT) return failed(HttpFailure::body_broken, std::move(text));
    return failed(HttpFailure::not_sent, std::move(text));
}

}  // namespace fennick::platform
