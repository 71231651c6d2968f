/*
 * Sends one prompt to the chat-completions service and returns the first answer.
 * request_chat_completion checks the provider and the prompt size, builds the JSON body, then
 * calls post_json. post_json checks the key, makes the blocking POST, and turns transport and body
 * failures into errors, while 4xx and 5xx statuses pass through with their outcome.
 * request_chat_completion turns those statuses into an error and gives every other body to
 * read_chat_response, which reads the reply through typed record tables. Each error carries one of
 * three context lines, naming the stage that failed: sending, the status, or reading the reply.
 */
#include "ai/chat_client.hpp"

#include "common/json_record.hpp"
#include "platform/http_post.hpp"

namespace fennick {
namespace {

constexpr std::string_view SEND_CONTEXT = "failed to send DeepSeek request";
constexpr std::string_view STATUS_CONTEXT = "DeepSeek request failed";
constexpr std::string_view PARSE_CONTEXT = "failed to parse DeepSeek response";

// A header value may hold visible characters, blanks and tabs; anything else (a line break above
// all) would let the key change the request.
bool valid_header_value(std::string_view value) {
    for (unsigned char c : value) {
        // Tab (0x09) passes, while CR, LF, any other byte below 0x20 and DEL fail, so a key
        // holding "\r\n" is refused before anything is sent.
        if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
    }
    return true;
}

std::string status_error_text(long status, std::string_view url) {
    // Only 400 to 599 reach here, so 500 is the split. For example, 429 gives "HTTP status client
    // error (429) for url (…)" and 503 gives "server error".
    std::string kind = status < 500 ? "client error" : "server error";
    return "HTTP status " + kind + " (" + std::to_string(status) + ") for url (" + std::string(url) + ")";
}

// The blocking POST.
Result<platform::HttpOutcome> post_json(const std::string& url, const std::string& api_key, const std::string& body,
                                        const ChatOptions& options) {
    // The error text never contains the key itself.
    if (!valid_header_value(api_key)) {
        return Error::make("the API key is not a valid HTTP header value").context(std::string(SEND_CONTEXT));
    }
    platform::HttpOutcome reply = platform::post_json(
        platform::HttpPost{url, api_key, body, options.connect_timeout, options.total_timeout, MAX_REPLY_BODY_BYTES});
    // An error status stands whatever happened to its body (which is never read).
    if (reply.failure == platform::HttpFailure::none || (reply.status >= 400 && reply.status <= 599)) return reply;
    switch (reply.failure) {
        case platform::HttpFailure::body_too_large:
            // MAX_REPLY_BODY_BYTES >> 20 is 1, so the text reads "larger than 1 MiB".
            return Error::make("the reply body is larger than " + std::to_string(MAX_REPLY_BODY_BYTES >> 20) + " MiB")
                .context(std::string(PARSE_CONTEXT));
        case platform::HttpFailure::body_broken:
            return Error::make("error reading response body: " + reply.error_text).context(std::string(PARSE_CONTEXT));
        // Every other failure kind is reported as a send failure, with the URL and the HTTP
        // client's own text.
        default:
            return Error::make("error sending request for url (" + url + "): " + reply.error_text)
                .context(std::string(SEND_CONTEXT));
    }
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
    // The messages array holds exactly one user message, with no system message.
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

// One table for each reply type, chosen by the std::type_identity argument and built once on first
// use. The quoted names are the ones the JSON reader puts in its error texts, and object_only
// makes any non-object value an error.
const json::Record<ResponseMessage>& record_table(std::type_identity<ResponseMessage>) {
    static const json::Record<ResponseMessage> table{"struct DeepSeekResponseMessage",
                                                     json::Forms::object_only,
                                                     {json::field<&ResponseMessage::content>("content")}};
    return table;
}

const json::Record<Choice>& record_table(std::type_identity<Choice>) {
    static const json::Record<Choice> table{
        "struct DeepSeekChoice", json::Forms::object_only, {json::field<&Choice::message>("message")}};
    return table;
}

const json::Record<Response>& record_table(std::type_identity<Response>) {
    static const json::Record<Response> table{
        "struct DeepSeekResponse", json::Forms::object_only, {json::field<&Response::choices>("choices")}};
    return table;
}

// The first choice's content, or nullopt when there is none.
Result<std::optional<std::string>> parse_first_content(std::string_view body) {
    // Each FENNICK_TRY_ASSIGN returns its error at once, so a malformed body never reaches the
    // choices check.
    FENNICK_TRY_ASSIGN(const json::Value root, json::parse(body));
    FENNICK_TRY_ASSIGN(Response response, json::read_record<Response>(root));
    // An empty choices array is not a parse error: it yields nullopt, so the caller can report it
    // with its own message.
    if (response.choices.empty()) return std::optional<std::string>{};
    return std::optional<std::string>{std::move(response.choices.front().message.content)};
}

}  // namespace

Result<std::string> read_chat_response(std::string_view body) {
    auto first = parse_first_content(body);
    // Only reader errors get the parse context. The missing-choice error below is returned bare.
    if (!first) return std::move(first).context(std::string(PARSE_CONTEXT)).error();
    if (!*first) return Error::make("DeepSeek response did not include a message choice");
    // The bound is checked after the whole body has been parsed. MAX_ANSWER_BYTES >> 10 is 256, so
    // 300 KiB of content is refused with "larger than 256 KiB".
    if ((*first)->size() > MAX_ANSWER_BYTES) {
        return Error::make("the message content is larger than " + std::to_string(MAX_ANSWER_BYTES >> 10) + " KiB")
            .context(std::string(PARSE_CONTEXT));
    }
    return std::move(**first);
}

Result<std::string> request_chat_completion(const std::string& api_key, const ChatTarget& target,
                                            std::string_view prompt, const ChatOptions& options) {
    // The provider is compared exactly, so "DeepSeek" or " deepseek" is refused.
    if (target.provider != DEEPSEEK_PROVIDER) return unsupported_provider_error(target.provider);
    // The check comes before the body is built or sent: a prompt of 1,048,577 bytes is refused,
    // and one of exactly 1,048,576 bytes goes out.
    if (prompt.size() > MAX_PROMPT_BYTES) {
        return Error::make("the prompt is too large to send: " + std::to_string(prompt.size()) + " bytes, at most " +
                           std::to_string(MAX_PROMPT_BYTES));
    }
    FENNICK_TRY_ASSIGN(const platform::HttpOutcome reply,
                       post_json(options.endpoint, api_key, chat_request_body(target.model, prompt), options));
    // An error status ends the call here, and its body is never parsed.
    if (reply.status >= 400 && reply.status <= 599) {
        return Error::make(status_error_text(reply.status, options.endpoint)).context(std::string(STATUS_CONTEXT));
    }
    return read_chat_response(reply.body);
}

}  // namespace fennick
