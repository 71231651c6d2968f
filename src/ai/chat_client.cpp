#include "ai/chat_client.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "common/json_record.hpp"

namespace fennick {
namespace {

constexpr std::string_view SEND_CONTEXT = "failed to send DeepSeek request";
constexpr std::string_view STATUS_CONTEXT = "DeepSeek request failed";
constexpr std::string_view PARSE_CONTEXT = "failed to parse DeepSeek response";

void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A header value may hold visible characters, blanks and tabs; anything else (a line break above
// all) would let the key change the request.
bool valid_header_value(std::string_view value) {
    for (unsigned char c : value) {
        if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
    }
    return true;
}

struct HttpReply {
    long status = 0;
    std::string body;
    bool too_large = false;  // the body went past MAX_REPLY_BODY_BYTES and the transfer was stopped
};

size_t collect_body(char* data, size_t size, size_t count, void* user) {
    auto* reply = static_cast<HttpReply*>(user);
    const size_t n = size * count;
    if (reply->body.size() + n > MAX_REPLY_BODY_BYTES) {
        reply->too_large = true;
        return 0;  // curl ends the transfer with a write error
    }
    reply->body.append(data, n);
    return n;
}

struct CurlEasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct CurlListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

std::string status_error_text(long status, std::string_view url) {
    std::string kind = status < 500 ? "client error" : "server error";
    return "HTTP status " + kind + " (" + std::to_string(status) + ") for url (" + std::string(url) + ")";
}

// The blocking POST; runs on the blocking pool.
Result<HttpReply> post_json(const std::string& url, const std::string& api_key, const std::string& body,
                            const ChatOptions& options) {
    init_curl_once();
    if (!valid_header_value(api_key)) {
        return Error::make("the API key is not a valid HTTP header value").context(std::string(SEND_CONTEXT));
    }
    std::unique_ptr<CURL, CurlEasyDeleter> curl(curl_easy_init());
    if (!curl) return Error::make("cannot create HTTP client").context(std::string(SEND_CONTEXT));

    std::unique_ptr<curl_slist, CurlListDeleter> headers;
    auto add_header = [&headers](const std::string& line) {
        curl_slist* next = curl_slist_append(headers.get(), line.c_str());
        if (next == nullptr) return false;
        (void)headers.release();
        headers.reset(next);
        return true;
    };
    if (!add_header("Authorization: Bearer " + api_key) || !add_header("Content-Type: application/json")) return Error::make("out of memory").context(std::string(SEND_CONTEXT));

    HttpReply reply;
    char error_buffer[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options.total_timeout.count()));
    // One client per call: no connection shared with other calls.
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);

    CURLcode code = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
    if (code != CURLE_OK) {
        std::string text = error_buffer[0] != '\0' ? std::string(error_buffer) : curl_easy_strerror(code);
        // An error status stands whatever happened to its body (which is never read).
        if (reply.status >= 400 && reply.status <= 599) return reply;
        if (reply.too_large) {
            return Error::make("the reply body is larger than " + std::to_string(MAX_REPLY_BODY_BYTES >> 20) + " MiB")
                .context(std::string(PARSE_CONTEXT));
        }
        // The reply's head came but its body broke off: a reading failure, unless time ran out.
        if (reply.status != 0 && code != CURLE_OPERATION_TIMEDOUT) {
            return Error::make("error reading response body: " + text).context(std::string(PARSE_CONTEXT));
        }
        return Error::make("error sending request for url (" + url + "): " + text).context(std::string(SEND_CONTEXT));
    }
    return reply;
}

}  // namespace

Error unsupported_provider_error(std::string_view provider) {
    return Error::make("unsupported AI provider: " + std::string(provider));
}

std::string chat_request_body(std::string_view model, std::string_view prompt) {
    json::Json message = json::Json::object();
    message["role"] = "user";
    message["content"] = prompt;
    json::Json body = json::Json::object();
    body["model"] = model;
    body["messages"] = json::Json::array({std::move(message)});
    body["temperature"] = 0.2;  // the shortest form of the 32-bit 0.2, as the service expects
    return json::to_compact(body);
}

namespace {

// The reply as far as it is read: every choice must fit, as a typed reader would demand.
struct ResponseMessage {
    std::string content;
};
struct Choice {
    ResponseMessage message;
};
struct Response {
    std::vector<Choice> choices;
};

const json::Record<ResponseMessage>& record_table(std::type_identity<ResponseMessage>) {
    static const json::Record<ResponseMessage> table{"struct DeepSeekResponseMessage", "", json::Forms::object_only,
                                                     {json::field<&ResponseMessage::content>("content")}};
    return table;
}

const json::Record<Choice>& record_table(std::type_identity<Choice>) {
    static const json::Record<Choice> table{"struct DeepSeekChoice", "", json::Forms::object_only,
                                            {json::field<&Choice::message>("message")}};
    return table;
}

const json::Record<Response>& record_table(std::type_identity<Response>) {
    static const json::Record<Response> table{"struct DeepSeekResponse", "", json::Forms::object_only,
                                              {json::field<&Response::choices>("choices")}};
    return table;
}

// The first choice's content, or nullopt when there is none.
Result<std::optional<std::string>> parse_first_content(std::string_view body) {
    FENNICK_TRY_ASSIGN(const json::Value root, json::parse(body));
    FENNICK_TRY_ASSIGN(Response response, json::read_record<Response>(root));
    if (response.choices.empty()) return std::optional<std::string>{};
    return std::optional<std::string>{std::move(response.choices.front().message.content)};
}

}  // namespace

Result<std::string> read_chat_response(std::string_view body) {
    auto first = parse_first_content(body);
    if (!first) return std::move(first).context(std::string(PARSE_CONTEXT)).error();
    if (!*first) return Error::make("DeepSeek response did not include a message choice");
    if ((*first)->size() > MAX_ANSWER_BYTES) {
        return Error::make("the message content is larger than " + std::to_string(MAX_ANSWER_BYTES >> 10) + " KiB")
            .context(std::string(PARSE_CONTEXT));
    }
    return std::move(**first);
}

Result<std::string> request_chat_completion(const std::string& api_key, const ChatTarget& target,
                                            std::string_view prompt, const ChatOptions& options) {
    if (target.provider != DEEPSEEK_PROVIDER) return unsupported_provider_error(target.provider);
    FENNICK_TRY_ASSIGN(const HttpReply reply,
                       post_json(options.endpoint, api_key, chat_request_body(target.model, prompt), options));
    if (reply.status >= 400 && reply.status <= 599) {
        return Error::make(status_error_text(reply.status, options.endpoint)).context(std::string(STATUS_CONTEXT));
    }
    return read_chat_response(reply.body);
}

}  // namespace fennick
