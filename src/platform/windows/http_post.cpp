// The POST through WinHTTP: one session per call, TLS against the system's certificate store,
// redirects refused, the time-outs of the request spread over WinHTTP's phases.
#include "platform/http_post.hpp"

#include <windows.h>

#include <winhttp.h>

#include <chrono>
#include <string>

#include "platform/windows/system_error.hpp"

namespace fennick::platform {
namespace {

// Closes its WinHTTP handle on scope exit; post_json declares session, connection and request in
// that order, so they close in reverse, the request first.
struct Handle {
    HINTERNET h = nullptr;
    ~Handle() {
        if (h) WinHttpCloseHandle(h);
    }
};

std::wstring wide_of(const std::string& text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

// WinHTTP's message table is not always installed (wine has none): its common codes in words.
std::string winhttp_error_text(DWORD code) {
    switch (code) {
        case ERROR_WINHTTP_TIMEOUT:
        case WSAETIMEDOUT:  // what wine's WinHTTP answers for the same
            return "operation timed out (os error " + std::to_string(code) + ")";
        case ERROR_WINHTTP_CANNOT_CONNECT: return "could not connect to server (os error " + std::to_string(code) + ")";
        case ERROR_WINHTTP_CONNECTION_ERROR: return "connection error (os error " + std::to_string(code) + ")";
        case ERROR_WINHTTP_NAME_NOT_RESOLVED: return "could not resolve host (os error " + std::to_string(code) + ")";
        case ERROR_WINHTTP_SECURE_FAILURE:
            return "TLS certificate check failed (os error " + std::to_string(code) + ")";
        case ERROR_WINHTTP_INVALID_URL:
        case ERROR_WINHTTP_UNRECOGNIZED_SCHEME: return "invalid URL (os error " + std::to_string(code) + ")";
        case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
            return "invalid server response (os error " + std::to_string(code) + ")";
        // Other codes go to winhttp.dll's message table alone, so a code it does not hold reads
        // "unknown error (os error N)".
        default: return windows_error(code, GetModuleHandleW(L"winhttp.dll")).message();
    }
}

int milliseconds(std::chrono::milliseconds t) {
    const auto n = t.count();
    // Clamps to WinHTTP's int range: -5 ms gives 0, three billion ms gives 2147483647.
    return n <= 0 ? 0 : n > 0x7fffffff ? 0x7fffffff : static_cast<int>(n);
}

}  // namespace

HttpOutcome post_json(const HttpPost& request) {
    HttpOutcome out;
    DWORD last = 0;
    // Every early return sets last first: the error text is built from it, not from the call that
    // just failed.
    const auto failed = [&](HttpFailure failure) {
        out.failure = failure;
        out.error_text = winhttp_error_text(last);
        return out;
    };
    // Taken before parsing, so the whole-request bound in the read loop covers resolving,
    // connecting and sending too.
    const auto started = std::chrono::steady_clock::now();

    const std::wstring url = wide_of(request.url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    // Non-zero lengths with null pointers make WinHttpCrackUrl point into url instead of copying,
    // so url must outlive the host and path built below.
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts) ||
        (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)) {
        // Any parse failure, and any scheme other than http and https, is reported as an
        // unrecognised scheme, whose text is "invalid URL".
        last = ERROR_WINHTTP_UNRECOGNIZED_SCHEME;
        return failed(HttpFailure::not_sent);
    }
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path.empty()) path = L"/";

    Handle session{WinHttpOpen(L"Fennick", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, 0)};
    // If a session with automatic proxy discovery cannot be opened, a second try uses the default
    // proxy setting.
    if (!session.h)
        session.h = WinHttpOpen(L"Fennick", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                WINHTTP_NO_PROXY_BYPASS, 0);
    if (!session.h) {
        last = GetLastError();
        return failed(HttpFailure::not_sent);
    }
    const int total = milliseconds(request.total_timeout);
    // WinHttpSetTimeouts takes resolve, connect, send and receive in that order: connecting gets
    // its own limit, the other phases each get the whole request's.
    WinHttpSetTimeouts(session.h, total, milliseconds(request.connect_timeout), total, total);
    Handle connection{WinHttpConnect(session.h, host.c_str(), parts.nPort, 0)};
    if (!connection.h) {
        last = GetLastError();
        return failed(HttpFailure::not_sent);
    }
    const DWORD secure = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
    Handle req{WinHttpOpenRequest(connection.h, L"POST", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                  WINHTTP_DEFAULT_ACCEPT_TYPES, secure)};
    if (!req.h) {
        last = GetLastError();
        return failed(HttpFailure::not_sent);
    }
    // The request keeps the session's time-outs only on some systems (not wine): set them here
    // too, with the wait for the reply's head, which has its own option.
    WinHttpSetTimeouts(req.h, total, milliseconds(request.connect_timeout), total, total);
    DWORD head_timeout = static_cast<DWORD>(total);
    if (total > 0) WinHttpSetOption(req.h, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &head_timeout, sizeof head_timeout);
    // A 3xx reply comes back as it is, with its body read, since the status check below stops only
    // 4xx and 5xx.
    DWORD redirects = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(req.h, WINHTTP_OPTION_REDIRECT_POLICY, &redirects, sizeof redirects);
    DWORD no_keep_alive = WINHTTP_DISABLE_KEEP_ALIVE;
    WinHttpSetOption(req.h, WINHTTP_OPTION_DISABLE_FEATURE, &no_keep_alive, sizeof no_keep_alive);

    const std::wstring headers =
        L"Authorization: Bearer " + wide_of(request.bearer_token) + L"\r\nContent-Type: application/json\r\n";
    // The whole body goes as the send call's optional data, with the total length equal to its
    // size, so no separate write follows; the header length is counted in wide characters.
    const BOOL sent = WinHttpSendRequest(
        req.h, headers.c_str(), static_cast<DWORD>(headers.size()), const_cast<char*>(request.json_body.data()),
        static_cast<DWORD>(request.json_body.size()), static_cast<DWORD>(request.json_body.size()), 0);
    if (!sent || !WinHttpReceiveResponse(req.h, nullptr)) {
        last = GetLastError();
        return failed(HttpFailure::not_sent);
    }
    DWORD status = 0;
    DWORD size = sizeof status;
    // If the status cannot be read it stays 0, which passes the error check, and the body is still
    // read.
    WinHttpQueryHeaders(req.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                        &status, &size, WINHTTP_NO_HEADER_INDEX);
    out.status = static_cast<long>(status);
    // An error status is answered without its body.
    if (status >= 400 && status <= 599) return out;

    // A body that ends before its announced length broke off, even where the read says nothing.
    DWORD announced = 0;
    size = sizeof announced;
    // Without a Content-Length header has_length is false, and the body ends wherever the reads
    // end.
    const bool has_length =
        WinHttpQueryHeaders(req.h, WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER,
                            WINHTTP_HEADER_NAME_BY_INDEX, &announced, &size, WINHTTP_NO_HEADER_INDEX);
    char buffer[16384];
    for (;;) {
        // The receive time-out bounds each read; the whole request is bounded as well.
        if (total > 0 && std::chrono::steady_clock::now() - started > request.total_timeout) {
            // Running over the whole-request limit is reported with the time-out code, as not
            // sent; it is checked only when that limit is positive.
            last = ERROR_WINHTTP_TIMEOUT;
            return failed(HttpFailure::not_sent);
        }
        DWORD n = 0;
        if (!WinHttpReadData(req.h, buffer, sizeof buffer, &n)) {
            last = GetLastError();
            const bool timed_out = last == ERROR_WINHTTP_TIMEOUT || last == WSAETIMEDOUT;
            // A timed-out read is reported as not sent; any other read error, as a broken body.
            return failed(timed_out ? HttpFailure::not_sent : HttpFailure::body_broken);
        }
        if (n == 0) {
            // Example: Content-Length 1000 and reads that end after 800 bytes give body_broken.
            if (has_length && out.body.size() < announced) {
                last = ERROR_WINHTTP_CONNECTION_ERROR;
                return failed(HttpFailure::body_broken);
            }
            break;
        }
        // Checked before appending, so the body never exceeds the cap: with a cap of 1000, 990
        // bytes held and a read of 20, the call fails; exactly 1000 is kept.
        if (out.body.size() + n > request.max_body_bytes) {
            last = ERROR_WINHTTP_OPERATION_CANCELLED;
            return failed(HttpFailure::body_too_large);
        }
        out.body.append(buffer, n);
    }
    return out;
}

}  // namespace fennick::platform
