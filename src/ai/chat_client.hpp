#pragma once
// One chat-completions call to DeepSeek: the request body, the strict reading of the reply, and
// the HTTPS POST itself (the system's HTTP client, blocking: it runs in the job that waits for the
// answer).
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace fennick {

inline constexpr std::string_view DEEPSEEK_CHAT_COMPLETIONS_URL = "https://api.deepseek.com/chat/completions";
inline constexpr std::string_view DEEPSEEK_PROVIDER = "deepseek";

// Replies are read into memory whole and answers go into a note whole: bounds on both.
inline constexpr size_t MAX_REPLY_BODY_BYTES = size_t{1} << 20;  // 1 MiB
inline constexpr size_t MAX_ANSWER_BYTES = size_t{256} << 10;    // 256 KiB
// The most prompt text one request carries. The service's context window is 128K tokens; at
// 8 bytes a token (twice what English prose takes, Chinese takes less) that is 1 MiB, so a longer
// prompt can only be refused there, after the upload.
inline constexpr size_t MAX_PROMPT_BYTES = size_t{1} << 20;  // 1 MiB

struct ChatTarget {
    std::string provider;  // must be exactly "deepseek"
    std::string model;     // sent unchanged, empty included
};

// Where and how long: the program always uses the defaults; tests aim at a local server. Callers
// take them from chat_options() (ai/chat_options.hpp).
struct ChatOptions {
    std::string endpoint{DEEPSEEK_CHAT_COMPLETIONS_URL};
    std::chrono::milliseconds connect_timeout{std::chrono::seconds(15)};
    std::chrono::milliseconds total_timeout{std::chrono::seconds(120)};
};

// "unsupported AI provider: {provider}"
Error unsupported_provider_error(std::string_view provider);

// {"model":…,"messages":[{"role":"user","content":…}],"temperature":0.2}, compact, UTF-8 unescaped.
std::string chat_request_body(std::string_view model, std::string_view prompt);

// The first choice's message content, untrimmed. Errors: the JSON reader's texts naming
// "struct DeepSeekResponse", "struct DeepSeekChoice", "struct DeepSeekResponseMessage" under
// "failed to parse DeepSeek response" (also for content over MAX_ANSWER_BYTES), or "DeepSeek
// response did not include a message choice".
Result<std::string> read_chat_response(std::string_view body);

// Sends the prompt as one user message and returns the answer. `api_key` is trimmed and not blank;
// it goes into the Authorization header only and never into an error text. A prompt over
// MAX_PROMPT_BYTES is refused unsent: "the prompt is too large to send: {n} bytes, at most {max}".
// Blocks until the answer or a timeout of `options`.
Result<std::string> request_chat_completion(const std::string& api_key, const ChatTarget& target,
                                            std::string_view prompt, const ChatOptions& options);

}  // namespace fennick
