#pragma once
// A chat-completions stand-in on 127.0.0.1 for tests: answers every POST with the status and body
// it is told, or holds the request until released. Plain HTTP/1.1 on Asio, one connection a
// request, so it builds wherever the program does.
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "ai/chat_client.hpp"

namespace fennick::testing {

class ChatTestServer {
public:
    struct Seen {
        std::string body;
        std::string authorization;
        std::string content_type;
    };

    ChatTestServer();
    ~ChatTestServer();
    ChatTestServer(const ChatTestServer&) = delete;
    ChatTestServer& operator=(const ChatTestServer&) = delete;

    std::string url() const;
    // Chat options aimed at this server: 2 s to connect, `total_timeout` for the whole request.
    ChatOptions options(std::chrono::milliseconds total_timeout = std::chrono::seconds(10)) const;
    void answer(int code, std::string body);
    // Each later request waits until release().
    void hold();
    void release();
    std::vector<Seen> requests();

    // Promise more body than is sent, then drop the connection.
    std::atomic<bool> truncate_body{false};
    // Requests held right now.
    std::atomic<int> waiting{0};

    struct State;  // the connections' shared state, beside the server's code

private:
    std::unique_ptr<State> state_;
};

// A chat reply whose first choice says `content` (a JSON string literal, or null).
inline std::string chat_reply(const std::string& content_json) {
    return "{\"choices\":[{\"message\":{\"content\":" + content_json + "}}]}";
}

}  // namespace fennick::testing
