#pragma once
// One HTTPS POST of a JSON body with the system's HTTP client (libcurl here, WinHTTP on Windows):
// TLS checked against the system's certificates, no redirect followed, no connection kept.
#include <chrono>
#include <cstddef>
#include <string>

namespace fennick::platform {

struct HttpPost {
    std::string url;           // http or https
    std::string bearer_token;  // sent as "Authorization: Bearer …" and nowhere else
    std::string json_body;
    std::chrono::milliseconds connect_timeout{0};
    std::chrono::milliseconds total_timeout{0};
    size_t max_body_bytes = 0;  // a longer body stops the transfer
};

enum class HttpFailure {
    none,
    body_too_large,  // past max_body_bytes
    body_broken,     // the reply's head came, its body broke off
    not_sent,        // no reply: no connection, a refusal, a time-out
};

struct HttpOutcome {
    long status = 0;  // 0 when no reply head came
    std::string body;
    HttpFailure failure = HttpFailure::none;
    std::string error_text;  // the client's own words for the failure; never holds the token
};

HttpOutcome post_json(const HttpPost& request);

}  // namespace fennick::platform
