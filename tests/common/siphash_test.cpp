#include <gtest/gtest.h>

#include "common/siphash.hpp"

namespace fennick {
namespace {

TEST(SipHash, PublishedVector) {
    // SipHash-1-3 of the empty input with the zero key.
    EXPECT_EQ(siphash13(""), 0xd1fba762150c532cULL);
}

}  // namespace
}  // namespace fennick
