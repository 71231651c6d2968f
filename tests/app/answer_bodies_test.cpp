/*
 * Checks AnswerBodies, which gives each stored body a random token and hands the body back once
 * through take, dropping bodies older than KEEP_FOR. It also checks the mapping between tokens and
 * /_answers/ paths.
 */
#include <gtest/gtest.h>

#include <set>

#include "app/answer_bodies.hpp"

namespace fennick::app {
namespace {

using Clock = AnswerBodies::Clock;

TEST(AnswerBodies, AnAnswerIsFetchedOnceByItsToken) {
    AnswerBodies bodies;
    const std::string body(200000, 'x');
    const std::string token = bodies.put(body);
    EXPECT_FALSE(bodies.take("no-such-token"));
    const auto first = bodies.take(token);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, body);
    EXPECT_FALSE(bodies.take(token)) << "a second fetch gets nothing";
    EXPECT_EQ(bodies.held(), 0u);
}

TEST(AnswerBodies, TokensAreRandomAndDistinct) {
    AnswerBodies bodies;
    std::set<std::string> tokens;
    for (int i = 0; i < 200; ++i) tokens.insert(bodies.put("a"));
    EXPECT_EQ(tokens.size(), 200u);
    // Two hundred puts give two hundred distinct tokens, each at least 32 characters long.
    for (const std::string& t : tokens) EXPECT_GE(t.size(), 32u);
}

TEST(AnswerBodies, AnAnswerNeverFetchedIsDropped) {
    AnswerBodies bodies;
    const Clock::time_point t0{};
    const std::string old = bodies.put("old", t0);
    const std::string recent = bodies.put("recent", t0 + AnswerBodies::KEEP_FOR - std::chrono::seconds(1));
    // A body put exactly KEEP_FOR before the take has already expired; one put a second later is
    // still held.
    EXPECT_FALSE(bodies.take(old, t0 + AnswerBodies::KEEP_FOR));
    const auto kept = bodies.take(recent, t0 + AnswerBodies::KEEP_FOR);
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, "recent");
    // Expired answers go when anything else is held, fetched or not.
    bodies.put("x", t0);
    bodies.put("y", t0 + 2 * AnswerBodies::KEEP_FOR);
    // x is KEEP_FOR or more older than the later put, so it is swept and only y remains.
    EXPECT_EQ(bodies.held(), 1u);
}

TEST(AnswerBodies, TokenOfAPath) {
    const std::string path = answer_path("abc-123");
    EXPECT_EQ(path, "/_answers/abc-123");
    EXPECT_EQ(answer_token(path), "abc-123");
    // Only /_answers/ followed by a token yields a token; the bare prefix, a nested prefix and a
    // relative path do not.
    for (const char* other : {"/", "/settings", "/_answers", "/_app/_answers/x", "_answers/x"})
        EXPECT_FALSE(answer_token(other)) << other;
}

}  // namespace
}  // namespace fennick::app
