/*
 * Tests a store that holds answer bodies by token until fetched. put returns a random token, or
 * refuses with a message when the byte bound would be passed. take gives a body back once and
 * removes it. Entries KEEP_FOR old or older go through expire, or on the next put or take.
 * drop_document removes every entry of one document id, and answer_path and answer_token map a
 * token to a path under /_answers/ and back.
 */
#include <gtest/gtest.h>

#include <set>

#include "app/held_answers.hpp"

namespace fennick::app {
namespace {

using Clock = HeldAnswers::Clock;
// A document id for the tests where the document does not matter.
constexpr DocumentId PAGE = 7;

TEST(HeldAnswers, AnAnswerIsFetchedOnceByItsToken) {
    HeldAnswers bodies;
    const std::string body(200000, 'x');
    const std::string token = *bodies.put(body, PAGE);
    EXPECT_FALSE(bodies.take("no-such-token"));
    const auto first = bodies.take(token);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, body);
    // The first take removed the entry, so both the count and the byte total are back to zero.
    EXPECT_FALSE(bodies.take(token)) << "a second fetch gets nothing";
    EXPECT_EQ(bodies.held(), 0u);
    EXPECT_EQ(bodies.held_bytes(), 0u);
}

TEST(HeldAnswers, TokensAreRandomAndDistinct) {
    HeldAnswers bodies;
    std::set<std::string> tokens;
    // The same body is put 200 times; a set of size 200 shows that no token repeats.
    for (int i = 0; i < 200; ++i) tokens.insert(*bodies.put("a", PAGE));
    EXPECT_EQ(tokens.size(), 200u);
    for (const std::string& t : tokens) EXPECT_GE(t.size(), 32u);
}

TEST(HeldAnswers, AnAnswerNeverFetchedIsDropped) {
    HeldAnswers bodies;
    const Clock::time_point t0{};
    const std::string old = *bodies.put("old", PAGE, t0);
    // At t0 + KEEP_FOR the first entry is exactly KEEP_FOR old and is gone, while this one is 1 s
    // old and stays, so an age equal to KEEP_FOR already counts as expired.
    const std::string recent = *bodies.put("recent", PAGE, t0 + HeldAnswers::KEEP_FOR - std::chrono::seconds(1));
    EXPECT_FALSE(bodies.take(old, t0 + HeldAnswers::KEEP_FOR));
    const auto kept = bodies.take(recent, t0 + HeldAnswers::KEEP_FOR);
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, "recent");
    // Expired answers go when anything else is held, fetched or not.
    (void)bodies.put("x", PAGE, t0);
    (void)bodies.put("y", PAGE, t0 + 2 * HeldAnswers::KEEP_FOR);
    // The put at t0 + 2 * KEEP_FOR drops "x", which is then 2 * KEEP_FOR old, so only "y" is left.
    EXPECT_EQ(bodies.held(), 1u);
}

// Expiry needs no later answer: the shell's timer calls expire.
TEST(HeldAnswers, ExpiringDropsWhatWasHeldTooLongOnly) {
    HeldAnswers bodies;
    const Clock::time_point t0{};
    (void)bodies.put(std::string(1000, 'a'), PAGE, t0);
    const std::string recent = *bodies.put(std::string(10, 'b'), PAGE, t0 + std::chrono::seconds(30));
    // One millisecond short of KEEP_FOR both entries stay; at exactly KEEP_FOR the 1000-byte one
    // goes, leaving 10 bytes.
    bodies.expire(t0 + HeldAnswers::KEEP_FOR - std::chrono::milliseconds(1));
    EXPECT_EQ(bodies.held(), 2u);
    bodies.expire(t0 + HeldAnswers::KEEP_FOR);
    EXPECT_EQ(bodies.held(), 1u);
    EXPECT_EQ(bodies.held_bytes(), 10u);
    EXPECT_TRUE(bodies.take(recent, t0 + HeldAnswers::KEEP_FOR));
}

TEST(HeldAnswers, ADocumentThatIsGoneLeavesNothingHeld) {
    HeldAnswers bodies;
    const std::string gone_1 = *bodies.put("gone 1", 1);
    const std::string other = *bodies.put("other page", 2);
    const std::string gone_2 = *bodies.put("gone 2", 1);
    // Both entries of document 1 go, although another document's entry was put between them.
    bodies.drop_document(1);
    EXPECT_FALSE(bodies.take(gone_1));
    EXPECT_FALSE(bodies.take(gone_2));
    EXPECT_EQ(bodies.take(other), "other page");
    EXPECT_EQ(bodies.held_bytes(), 0u);
}

// Answers nobody fetches cannot take the memory without end: past the bound a new one is refused
// with a text the page shows, and room made by a fetch is used again.
TEST(HeldAnswers, WhatIsHeldAtOnceIsBounded) {
    // Four quarter-size bodies fill the 4 MiB bound exactly, so the whole bound is usable.
    constexpr size_t BOUND = 4u << 20;
    HeldAnswers bodies(BOUND);
    std::vector<std::string> tokens;
    for (int i = 0; i < 4; ++i) tokens.push_back(*bodies.put(std::string(BOUND / 4, 'x'), PAGE));
    EXPECT_EQ(bodies.held_bytes(), BOUND);
    // Even a small body is refused once the store is full, and the message gives sizes in MiB to
    // one decimal.
    const auto refused = bodies.put(std::string(ANSWER_BY_URL_ABOVE * 2, 'y'), PAGE);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              "cannot hold an answer of 0.1 MiB: 4.0 MiB of answers wait to be fetched, and at most 4.0 MiB are held");
    EXPECT_EQ(bodies.held(), 4u);
    // Taking one quarter frees room that the next quarter-size put can use.
    ASSERT_TRUE(bodies.take(tokens[0]));
    const auto fits = bodies.put(std::string(BOUND / 4, 'z'), PAGE);
    ASSERT_TRUE(fits);
    EXPECT_EQ(bodies.take(*fits)->front(), 'z');
    EXPECT_FALSE(HeldAnswers(BOUND).put(std::string(BOUND + 1, 'w'), PAGE)) << "larger than the bound alone";
}

TEST(HeldAnswers, TokenOfAPath) {
    const std::string path = answer_path("abc-123");
    EXPECT_EQ(path, "/_answers/abc-123");
    // Only "/_answers/<token>" gives a token; the root, other paths, the bare prefix, a nested
    // prefix and a relative path give none.
    EXPECT_EQ(answer_token(path), "abc-123");
    for (const char* other : {"/", "/settings", "/_answers", "/_app/_answers/x", "_answers/x"})
        EXPECT_FALSE(answer_token(other)) << other;
}

}  // namespace
}  // namespace fennick::app
