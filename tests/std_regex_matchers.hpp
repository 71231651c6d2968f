#pragma once
// Regular-expression matchers with std::regex (ECMAScript): GoogleTest's own matchers fall back
// to a tiny syntax without [] or {} on Windows.
#include <regex>
#include <string>

#include <gmock/gmock.h>

namespace fennick::testing {

MATCHER_P(FullyMatchesRegex, pattern, "matches regular expression " + ::testing::PrintToString(pattern)) {
    return std::regex_match(std::string(arg), std::regex(pattern));
}

MATCHER_P(ContainsStdRegex, pattern, "contains regular expression " + ::testing::PrintToString(pattern)) {
    return std::regex_search(std::string(arg), std::regex(pattern));
}

}  // namespace fennick::testing
