#pragma once
// A chat-completions stand-in on 127.0.0.1 for tests: answers every POST /chat/completions with
// the status and body it is told, or holds the request until released.
#include <httplib.h>

#include "test_support.hpp"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fennick::testing {

struct ChatTestServer {
    struct Seen {
        std::string body;
        std::string authorization;
        std::string content_type;
    };

    httplib::Server server;
    std::thread thread;
    int port = 0;

    std::mutex mutex;
    std::condition_variable released_cv;
    bool hang = false;
    bool released = false;
    bool truncate_body = false;
    int status = 200;
    std::string reply;
    std::vector<Seen> seen;
    std::atomic<int> waiting{0};

    ChatTestServer() {
        // A proxy from the environment must not stand between the client and this server.
        for (const char* name : {"no_proxy", "NO_PROXY"}) {
            const char* old = std::getenv(name);
            std::string value = old != nullptr && *old != '\0' ? std::string(old) + ",127.0.0.1" : "127.0.0.1";
            fennick::testing::set_env(name, value.c_str());
        }
        server.new_task_queue = [] { return new httplib::ThreadPool(64); };
        server.Post("/chat/completions", [this](const httplib::Request& req, httplib::Response& res) {
            std::unique_lock lock(mutex);
            seen.push_back({req.body, req.get_header_value("Authorization"), req.get_header_value("Content-Type")});
            if (hang) {
                ++waiting;
                released_cv.wait(lock, [this] { return released; });
                --waiting;
            }
            res.status = status;
            if (truncate_body) {
                // Promise more than is sent, then drop the connection.
                res.set_content_provider(reply.size() + 100, "application/json",
                                         [body = reply](size_t offset, size_t, httplib::DataSink& sink) {
                                             if (offset == 0) sink.write(body.data(), body.size());
                                             return false;
                                         });
                return;
            }
            res.set_content(reply, "application/json");
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~ChatTestServer() {
        release();
        server.stop();
        thread.join();
    }
    ChatTestServer(const ChatTestServer&) = delete;
    ChatTestServer& operator=(const ChatTestServer&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/chat/completions"; }

    void answer(int code, std::string body) {
        std::lock_guard lock(mutex);
        status = code;
        reply = std::move(body);
    }
    // Each later request waits until release().
    void hold() {
        std::lock_guard lock(mutex);
        hang = true;
        released = false;
    }
    void release() {
        {
            std::lock_guard lock(mutex);
            released = true;
            hang = false;
        }
        released_cv.notify_all();
    }
    std::vector<Seen> requests() {
        std::lock_guard lock(mutex);
        return seen;
    }
};

// A chat reply whose first choice says `content` (a JSON string literal, or null).
inline std::string chat_reply(const std::string& content_json) {
    return "{\"choices\":[{\"message\":{\"content\":" + content_json + "}}]}";
}

}  // namespace fennick::testing
