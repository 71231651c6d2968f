/*
 * Checks that a Result error keeps its context outermost first: message() gives the latest
 * context, and full() joins the whole chain with ": ". outer adds context to inner's failure, and
 * on success returns inner's 7 plus one.
 */
#include <gtest/gtest.h>

#include "common/result.hpp"

using namespace fennick;

namespace {
Result<int> inner(bool ok) {
    if (!ok) return fail("permission denied");
    return 7;
}
Result<int> outer(bool ok) {
    auto r = inner(ok);
    if (!r) return std::move(r).context("cannot read /x/settings.json");
    return *r + 1;
}
}  // namespace

TEST(Error, ChainOutermostFirst) {
    auto r = outer(false);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "cannot read /x/settings.json");
    EXPECT_EQ(r.error().full(), "cannot read /x/settings.json: permission denied");
    EXPECT_EQ(*outer(true), 8);
    Result<void> v = Error::make("a").context("b");
    EXPECT_EQ(v.error().full(), "b: a");
}
