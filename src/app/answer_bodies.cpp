/*
 * Holds large answers by token in a map guarded by one mutex. Both put and take first drop entries
 * at least KEEP_FOR old, so expiry happens only when the store is used. take removes what it
 * returns, so each token serves one fetch.
 */
#include "app/answer_bodies.hpp"

#include "commands/record_id.hpp"

namespace fennick::app {

std::string AnswerBodies::put(std::string body, Clock::time_point now) {
    // 122 random bits from the system's source: not to be guessed by anything but the page told.
    std::string token = new_record_id();
    std::lock_guard lock(mutex_);
    drop_expired(now);
    // insert_or_assign replaces any existing entry with the same token.
    held_.insert_or_assign(token, Held{std::move(body), now});
    return token;
}

std::optional<std::string> AnswerBodies::take(std::string_view token, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    drop_expired(now);
    const auto it = held_.find(token);
    if (it == held_.end()) return std::nullopt;
    std::string body = std::move(it->second.body);
    held_.erase(it);
    return body;
}

size_t AnswerBodies::held() const {
    std::lock_guard lock(mutex_);
    return held_.size();
}

void AnswerBodies::drop_expired(Clock::time_point now) {
    // Because of >=, an entry exactly 60 seconds old is already gone.
    std::erase_if(held_, [now](const auto& entry) { return now - entry.second.since >= KEEP_FOR; });
}

AnswerBodies& answer_bodies() {
    static AnswerBodies bodies;
    return bodies;
}

std::string answer_path(std::string_view token) { return std::string(ANSWERS_PATH) + std::string(token); }

std::optional<std::string_view> answer_token(std::string_view path) {
    if (!path.starts_with(ANSWERS_PATH)) return std::nullopt;
    // The token is all of the path after the prefix, empty or holding "/" included; take simply
    // finds nothing for such a token.
    return path.substr(ANSWERS_PATH.size());
}

}  // namespace fennick::app
