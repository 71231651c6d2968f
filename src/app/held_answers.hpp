#pragma once
// Command answers too large for the web channel: the channel wraps a signal's text argument in a
// JSON message of its own, copying and escaping it several times on the UI thread (about a second
// for a day of 50,000 records). Such an answer is held here instead and its page fetches it once,
// by a URL of the program's scheme that only that page has been told.
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace fennick::app {

// Answers longer than this go by URL; shorter ones travel inside the signal, which costs less
// than a request of their own.
inline constexpr size_t ANSWER_BY_URL_ABOVE = 64 * 1024;

// The path under fennick://localhost where the held answers are served.
inline constexpr std::string_view ANSWERS_PATH = "/_answers/";

// One document shown by a page, from the start of its load until the next; never used twice.
using DocumentId = std::uint64_t;

class HeldAnswers {
public:
    using Clock = std::chrono::steady_clock;
    // An answer whose page never fetches it is dropped after this.
    static constexpr std::chrono::seconds KEEP_FOR{60};
    // At most this much is held at once: room for the largest answer a page is sent (a today inbox
    // at its bound) beside the usual ones. Beyond it new answers are refused, not held.
    static constexpr size_t MAX_HELD_BYTES = 384u << 20;

    explicit HeldAnswers(size_t max_held_bytes = MAX_HELD_BYTES) : max_held_bytes_(max_held_bytes) {}

    // Thread-safe. Holds `body` for `document` and returns the random token it is fetched by; an
    // error naming the sizes when holding it would pass the bound.
    Result<std::string> put(std::string body, DocumentId document, Clock::time_point now = Clock::now());
    // Thread-safe. The body held under `token`, which is no longer held afterwards; nullopt when
    // there is none (already fetched, expired, dropped, or never given out).
    std::optional<std::string> take(std::string_view token, Clock::time_point now = Clock::now());
    // Thread-safe. Drops the answers held longer than KEEP_FOR.
    void expire(Clock::time_point now = Clock::now());
    // Thread-safe. Drops the answers held for `document` (it is gone: nobody will fetch them).
    void drop_document(DocumentId document);
    size_t held() const;
    size_t held_bytes() const;

private:
    struct Held {
        std::string body;
        Clock::time_point since;
        DocumentId document;
    };
    template <class Pred>
    void drop_if(Pred pred);
    void drop_expired(Clock::time_point now);
    const size_t max_held_bytes_;
    mutable std::mutex mutex_;
    std::map<std::string, Held, std::less<>> held_;
    size_t held_bytes_ = 0;
};

// The process's one store, shared by every window's channel and the application scheme.
HeldAnswers& held_answers();

// The path at which the answer of `token` is served.
std::string answer_path(std::string_view token);
// The token of a path under ANSWERS_PATH; nullopt for any other path.
std::optional<std::string_view> answer_token(std::string_view path);

}  // namespace fennick::app
