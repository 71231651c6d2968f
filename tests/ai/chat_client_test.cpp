/*
 * Tests the chat client against a loopback HTTP server. They cover the exact request bytes, strict
 * reading of replies with their exact error chains, the size bounds on prompt, reply body and
 * answer, refusals made before anything is sent, timeouts and refused connections. Each test sets
 * the server's status and body with answer(), calls request_chat_completion through call(), then
 * checks the result and what server.requests() recorded. No error chain may contain the key.
 */
#include "ai/chat_client.hpp"

#include <gtest/gtest.h>

#include <asio/ip/tcp.hpp>

#include <chrono>

#include "chat_test_server/chat_test_server.hpp"

using fennick::ChatOptions;
using fennick::ChatTarget;
using fennick::Result;
using fennick::testing::chat_reply;
using fennick::testing::ChatTestServer;
using namespace std::chrono_literals;

namespace {

// Searched for in every failure's text: it must reach the Authorization header and nowhere else.
constexpr const char* KEY = "sk-test-0123456789abcdef";

ChatOptions local(const ChatTestServer& server) { return server.options(5s); }

// The provider and key default to ones that are accepted, and the model is always
// "deepseek-v4-flash", so each test varies only what it is about.
Result<std::string> call(std::string prompt, ChatOptions options, std::string provider = "deepseek",
                         std::string key = KEY) {
    return fennick::request_chat_completion(key, ChatTarget{std::move(provider), "deepseek-v4-flash"}, prompt, options);
}

// A port nothing listens on: bound once, then closed.
int closed_port() {
    asio::io_context io;
    // Port 0 lets the system pick a free port; the acceptor closes when the function returns, so a
    // connection to that port is refused.
    asio::ip::tcp::acceptor acceptor(io, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    return acceptor.local_endpoint().port();
}

}  // namespace

TEST(ChatRequestBody, ExactBytes) {
    EXPECT_EQ(fennick::chat_request_body("deepseek-v4-flash", "你好\n\"引号\" \\ \t\b\f\r\x01\x1f end"),
              "{\"model\":\"deepseek-v4-flash\",\"messages\":[{\"role\":\"user\",\"content\":"
              "\"你好\\n\\\"引号\\\" \\\\ \\t\\b\\f\\r\\u0001\\u001f end\"}],\"temperature\":0.2}");
    // Empty model and prompt still give the whole structure, with empty strings.
    EXPECT_EQ(fennick::chat_request_body("", ""),
              "{\"model\":\"\",\"messages\":[{\"role\":\"user\",\"content\":\"\"}],\"temperature\":0.2}");
}

TEST(ChatResponse, ReadStrictly) {
    struct Case {
        const char* body;
        bool ok;
        std::string expected;  // the content, or the whole error chain
    };
    // Unknown fields are ignored, the first of several choices wins, whitespace around the JSON is
    // allowed, and content comes back untrimmed. Positions name a character: in the null case,
    // column 38 is the last letter of null; in "not json", the n starts a keyword and the o at
    // column 2 breaks it.
    const Case cases[] = {
        {R"({"choices":[{"message":{"content":"| a | b |\n"}}]})", true, "| a | b |\n"},
        {R"({"id":"x","usage":{"total_tokens":3},"choices":[{"index":0,"finish_reason":"stop","message":{"role":"assistant","content":"\n\nok\n\n"}}]})",
         true, "\n\nok\n\n"},
        {R"({"choices":[{"message":{"content":"first"}},{"message":{"content":"second"}}]})", true, "first"},
        {" {\"choices\":[{\"message\":{\"content\":\"ws\"}}]} \r\n\t", true, "ws"},
        {R"({"choices":[]})", false, "DeepSeek response did not include a message choice"},
        {R"({"choices":[{"message":{"content":null}}]})", false,
         "failed to parse DeepSeek response: invalid type: null, expected a string at line 1 column 38"},
        {"not json", false, "failed to parse DeepSeek response: expected ident at line 1 column 2"},
        {R"({})", false, "failed to parse DeepSeek response: missing field `choices` at line 1 column 2"},
        {R"([])", false,
         "failed to parse DeepSeek response: invalid type: sequence, expected struct DeepSeekResponse at line 1 column 1"},
        {R"({"choices":[1]})", false,
         "failed to parse DeepSeek response: invalid type: integer `1`, expected struct DeepSeekChoice at line 1 column 13"},
        {R"({"choices":[{"message":"x"}]})", false,
         "failed to parse DeepSeek response: invalid type: string \"x\", expected struct DeepSeekResponseMessage at line 1 column 26"},
        {R"({"choices":[{}]})", false,
         "failed to parse DeepSeek response: missing field `message` at line 1 column 14"},
    };
    for (const auto& c : cases) {
        auto r = fennick::read_chat_response(c.body);
        // ASSERT stops the case before the wrong side of the Result is read.
        ASSERT_EQ(r.ok(), c.ok) << c.body;
        if (c.ok) {
            EXPECT_EQ(*r, c.expected) << c.body;
        } else {
            EXPECT_EQ(r.error().full(), c.expected) << c.body;
        }
    }
    // A repeated key and trailing text are errors of the reader under the same context.
    for (const char* body : {R"({"choices":[],"choices":[]})", R"({"choices":[]} x)",
                             R"({"choices":[{"message":{"content":"a","content":"b"}}]})"}) {
        auto r = fennick::read_chat_response(body);
        ASSERT_FALSE(r.ok()) << body;
        EXPECT_EQ(r.error().message(), "failed to parse DeepSeek response") << body;
        EXPECT_EQ(r.error().chain.size(), 2u) << body;
    }
}

TEST(ChatClient, SuccessSendsTheExactRequest) {
    ChatTestServer server;
    // The content is a JSON literal, so the expected answer keeps both newlines.
    server.answer(200, chat_reply("\"\\n答案\\n\""));
    auto r = call("日期：2024-05-01\n\"x\"", local(server));
    ASSERT_TRUE(r.ok()) << r.error().full();
    EXPECT_EQ(*r, "\n答案\n");
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    // The key goes out as a Bearer token, and the body is exactly what chat_request_body builds
    // for the fixed model.
    EXPECT_EQ(seen[0].authorization, std::string("Bearer ") + KEY);
    EXPECT_EQ(seen[0].content_type, "application/json");
    EXPECT_EQ(seen[0].body, fennick::chat_request_body("deepseek-v4-flash", "日期：2024-05-01\n\"x\""));
}

TEST(ChatClient, RepliesThatAreAccepted) {
    ChatTestServer server;
    struct Case {
        std::string body;
        std::string answer;
    };
    const Case cases[] = {
        {R"({"id":"c1","object":"chat.completion","usage":{"prompt_tokens":1},"choices":[{"index":0,"finish_reason":"stop","message":{"role":"assistant","content":"表"}}]})",
         "表"},
        {R"({"choices":[{"message":{"content":"first"}},{"message":{"content":"second"}}]})", "first"},
        {chat_reply("\"\\n\\n  留白  \\n\\n\""), "\n\n  留白  \n\n"},
    };
    for (const auto& c : cases) {
        // Each answer replaces the one before, so one server serves every case in turn.
        server.answer(200, c.body);
        auto r = call("p", local(server));
        ASSERT_TRUE(r.ok()) << r.error().full();
        EXPECT_EQ(*r, c.answer);
    }
}

TEST(ChatClient, FailuresCarryTheirContextAndNeverTheKey) {
    ChatTestServer server;
    struct Case {
        int status;
        std::string body;
        std::string chain;  // expected whole chain, or its outermost text when `exact` is false
    };
    const std::string url = server.url();
    // Non-2xx statuses are reported by status and URL, never by body: the 401 body's "sk-other"
    // must not surface either.
    const Case cases[] = {
        {401, R"({"error":"bad key sk-other"})",
         "DeepSeek request failed: HTTP status client error (401) for url (" + url + ")"},
        {500, "oops", "DeepSeek request failed: HTTP status server error (500) for url (" + url + ")"},
        {200, "<html>", "failed to parse DeepSeek response: expected value at line 1 column 1"},
        {200, chat_reply("null"),
         "failed to parse DeepSeek response: invalid type: null, expected a string at line 1 column 38"},
        {200, R"({"choices":[]})", "DeepSeek response did not include a message choice"},
    };
    for (const auto& c : cases) {
        server.answer(c.status, c.body);
        auto r = call("p", local(server));
        ASSERT_FALSE(r.ok()) << c.status << " " << c.body;
        EXPECT_EQ(r.error().full(), c.chain);
        EXPECT_EQ(r.error().full().find(KEY), std::string::npos);
    }
}

TEST(ChatClient, RepliesAndAnswersPastTheirBoundsAreRefused) {
    ChatTestServer server;
    const std::string small = chat_reply("\"x\"");
    // Grows the smallest reply with trailing spaces to exactly `total` bytes; total must be at
    // least small.size(). Trailing whitespace is accepted, so only the size decides.
    const auto padded = [&](size_t total) { return std::string(small).append(total - small.size(), ' '); };
    // The quoted literal holds n letters a, so the content is exactly n bytes.
    const auto content_of = [](size_t n) {
        std::string quoted(n + 2, 'a');
        quoted.front() = quoted.back() = '"';
        return chat_reply(quoted);
    };
    struct Case {
        std::string body;
        std::string chain;  // empty: accepted
    };
    // Each bound is exact: MAX bytes pass and one more fails, and 4 MiB fails with the same text.
    const Case cases[] = {
        {padded(fennick::MAX_REPLY_BODY_BYTES), ""},
        {padded(fennick::MAX_REPLY_BODY_BYTES + 1),
         "failed to parse DeepSeek response: the reply body is larger than 1 MiB"},
        {padded(4 << 20), "failed to parse DeepSeek response: the reply body is larger than 1 MiB"},
        {content_of(fennick::MAX_ANSWER_BYTES), ""},
        {content_of(fennick::MAX_ANSWER_BYTES + 1),
         "failed to parse DeepSeek response: the message content is larger than 256 KiB"},
    };
    for (const auto& c : cases) {
        server.answer(200, c.body);
        auto r = call("p", local(server));
        if (c.chain.empty()) {
            EXPECT_TRUE(r.ok()) << c.body.size() << ": " << r.error().full();
        } else {
            ASSERT_FALSE(r.ok()) << c.body.size();
            EXPECT_EQ(r.error().full(), c.chain);
        }
    }
}

// A prompt past the bound never leaves: the error names its size, and the service sees nothing.
TEST(ChatClient, PromptsPastTheirBoundAreRefusedUnsent) {
    ChatTestServer server;
    server.answer(200, chat_reply("\"ok\""));
    // A prompt of exactly the bound is sent, so the count below starts at one request.
    auto r = call(std::string(fennick::MAX_PROMPT_BYTES, 'p'), local(server));
    ASSERT_TRUE(r.ok()) << r.error().full();
    ASSERT_EQ(server.requests().size(), 1u);

    for (size_t size : {fennick::MAX_PROMPT_BYTES + 1, size_t{50} << 20}) {
        r = call(std::string(size, 'p'), local(server));
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().full(),
                  "the prompt is too large to send: " + std::to_string(size) + " bytes, at most 1048576");
    }
    // Neither oversized prompt reached the server.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(ChatClient, BodyThatBreaksOffIsAReadingFailure) {
    ChatTestServer server;
    // The server promises 100 bytes more than it sends, then drops the connection.
    server.truncate_body = true;
    server.answer(200, chat_reply("\"partial\""));
    auto r = call("p", local(server));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "failed to parse DeepSeek response");
    // With truncation still on, a 500 reply fails as a request failure, so the status is judged
    // before the broken body is read.
    server.answer(500, "broken");
    r = call("p", local(server));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "DeepSeek request failed");
}

TEST(ChatClient, ProviderIsCheckedBeforeAnyRequest) {
    ChatTestServer server;
    // Only the exact lower-case "deepseek" is accepted: case, a leading space or an empty name are
    // refused, and the name is echoed in the error.
    for (std::string provider : {"DeepSeek", " deepseek", "openai", ""}) {
        auto r = call("p", local(server), provider);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().full(), "unsupported AI provider: " + provider);
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST(ChatClient, ReplyThatNeverComesTimesOut) {
    ChatTestServer server;
    // Every request now waits until release(), which the destructor calls.
    server.hold();
    ChatOptions options = local(server);
    options.total_timeout = 300ms;
    auto start = std::chrono::steady_clock::now();
    auto r = call("p", options);
    ASSERT_FALSE(r.ok());
    // Well under the 5 s given by local(), so the 300 ms total timeout is what ended the call.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_EQ(r.error().message(), "failed to send DeepSeek request");
    EXPECT_NE(r.error().full().find("timed out"), std::string::npos) << r.error().full();
    EXPECT_EQ(r.error().full().find(KEY), std::string::npos);
}

TEST(ChatClient, ConnectionRefused) {
    // No server here: defaults with the endpoint aimed at the closed port.
    ChatOptions options;
    options.endpoint = "http://127.0.0.1:" + std::to_string(closed_port()) + "/chat/completions";
    options.connect_timeout = 2s;
    auto r = call("p", options);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "failed to send DeepSeek request");
    // The chain holds the send context and the connection's own error.
    EXPECT_EQ(r.error().chain.size(), 2u);
    EXPECT_EQ(r.error().full().find(KEY), std::string::npos);
}

TEST(ChatClient, KeyThatIsNoHeaderValueIsRejectedUnsent) {
    ChatTestServer server;
    // CR LF in the key would start a second header if it were sent.
    const std::string key = "sk-abc\r\nX-Injected: 1";
    auto r = call("p", local(server), "deepseek", key);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "failed to send DeepSeek request");
    // Not even the key's first part appears in the error, and nothing reaches the server.
    EXPECT_EQ(r.error().full().find("sk-abc"), std::string::npos);
    EXPECT_TRUE(server.requests().empty());
}

TEST(ChatClient, FixedEndpointIsTheDefault) {
    // Every other test replaces this endpoint, through local() or by hand, so none of them leaves
    // the machine.
    EXPECT_EQ(ChatOptions{}.endpoint, "https://api.deepseek.com/chat/completions");
    EXPECT_EQ(ChatOptions{}.total_timeout, 120s);
    EXPECT_EQ(ChatOptions{}.connect_timeout, 15s);
}
