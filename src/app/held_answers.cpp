/*
 * Holds large command answers under random tokens until their page fetches them once, bounded in
 * total bytes and in age. Every public member takes mutex_, and put and take first drop expired
 * entries, so expiry also happens without calls to expire. held_bytes_ always equals the sum of
 * the held bodies' sizes.
 */
#include "app/held_answers.hpp"

#include "common/random_uuid.hpp"
#include "common/text.hpp"

namespace fennick::app {

// Callers must already hold mutex_; the byte count is lowered before each erase so it stays equal
// to the held total.
template <class Pred>
void HeldAnswers::drop_if(Pred pred) {
    for (auto it = held_.begin(); it != held_.end();) {
        if (pred(it->second)) {
            held_bytes_ -= it->second.body.size();
            it = held_.erase(it);
        } else {
            ++it;
        }
    }
}

void HeldAnswers::drop_expired(Clock::time_point now) {
    drop_if([now](const Held& h) { return now - h.since >= KEEP_FOR; });
}

Result<std::string> HeldAnswers::put(std::string body, DocumentId document, Clock::time_point now) {
    // 122 random bits from the system's source: not to be guessed by anything but the page told.
    std::string token = random_uuid();
    std::lock_guard lock(mutex_);
    drop_expired(now);
    // held_bytes_ never exceeds the bound, so the subtraction cannot wrap: with 384 MiB allowed
    // and 300 MiB held, a 100 MiB body is refused because 100 > 84.
    if (body.size() > max_held_bytes_ - held_bytes_) {
        return fail("cannot hold an answer of " + text::mebibytes(body.size()) + ": " + text::mebibytes(held_bytes_) +
                    " of answers wait to be fetched, and at most " + text::mebibytes(max_held_bytes_) + " are held");
    }
    held_bytes_ += body.size();
    held_.insert_or_assign(token, Held{std::move(body), now, document});
    return token;
}

std::optional<std::string> HeldAnswers::take(std::string_view token, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    drop_expired(now);
    const auto it = held_.find(token);
    if (it == held_.end()) return std::nullopt;
    // Moved out and erased together, so a second take of the same token finds nothing.
    std::string body = std::move(it->second.body);
    held_bytes_ -= body.size();
    held_.erase(it);
    return body;
}

void HeldAnswers::expire(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    drop_expired(now);
}

void HeldAnswers::drop_document(DocumentId document) {
    std::lock_guard lock(mutex_);
    drop_if([document](const Held& h) { return h.document == document; });
}

size_t HeldAnswers::held() const {
    std::lock_guard lock(mutex_);
    return held_.size();
}

size_t HeldAnswers::held_bytes() const {
    std::lock_guard lock(mutex_);
    return held_bytes_;
}

HeldAnswers& held_answers() {
    static HeldAnswers bodies;
    return bodies;
}

// Example: token "abc" gives "/_answers/abc".
std::string answer_path(std::string_view token) { return std::string(ANSWERS_PATH) + std::string(token); }

// The token is a view into `path` and may be empty; the caller must keep `path` alive while using
// it.
std::optional<std::string_view> answer_token(std::string_view path) {
    if (!path.starts_with(ANSWERS_PATH)) return std::nullopt;
    return path.substr(ANSWERS_PATH.size());
}

}  // namespace fennick::app
