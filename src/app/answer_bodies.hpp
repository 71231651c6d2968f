#pragma once
// Command answers too large for the web channel: the channel wraps a signal's text argument in a
// JSON message of its own, copying and escaping it several times on the UI thread (about a second
// for a day of 50,000 records). Such an answer is held here instead and its page fetches it once,
// by a URL of the program's scheme that only that page has been told.
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace fennick::app {

// Answers longer than this go by URL; shorter ones travel inside the signal, which costs less
// than a request of their own.
inline constexpr size_t ANSWER_BY_URL_ABOVE = 64 * 1024;

// The path under fennick://localhost where the held answers are served.
inline constexpr std::string_view ANSWERS_PATH = "/_answers/";

class AnswerBodies {
public:
    using Clock = std::chrono::steady_clock;
    // An answer whose page never fetches it (the page was loaded anew meanwhile) is dropped after this.
    static constexpr Clock::duration KEEP_FOR = std::chrono::seconds(60);

    // Thread-safe. Holds `body` and returns the random token it is fetched by.
    std::string put(std::string body, Clock::time_point now = Clock::now());
    // Thread-safe. The body held under `token`, which is no longer held afterwards; nullopt when
    // there is none (already fetched, expired, or never given out).
    std::optional<std::string> take(std::string_view token, Clock::time_point now = Clock::now());
    size_t held() const;

private:
    struct Held {
        std::string body;
        Clock::time_point since;
    };
    void drop_expired(Clock::time_point now);
    mutable std::mutex mutex_;
    std::map<std::string, Held, std::less<>> held_;
};

// The process's one store, shared by every window's channel and the application scheme.
AnswerBodies& answer_bodies();

// The path at which the answer of `token` is served.
std::string answer_path(std::string_view token);
// The token of a path under ANSWERS_PATH; nullopt for any other path.
std::optional<std::string_view> answer_token(std::string_view path);

}  // namespace fennick::app
