#include <gtest/gtest.h>

#include "common/text.hpp"

using namespace fennick;

TEST(Text, TrimUsesUnicodeWhiteSpace) {
    EXPECT_EQ(text::trim("\u3000 \t a b \u00a0\r\n"), "a b");
    EXPECT_EQ(text::trim("\u200b x"), "\u200b x");  // zero-width space is not White_Space
    EXPECT_TRUE(text::is_blank(" \u2028\u205f "));
    EXPECT_FALSE(text::is_blank("\xff"));
}

TEST(Text, WordsAndCounts) {
    auto w = text::words("  #a\u3000b  中文 ");
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0], "#a");
    EXPECT_EQ(w[1], "b");
    EXPECT_EQ(w[2], "中文");
    EXPECT_EQ(text::scalar_count("中文ab"), 4u);
    EXPECT_EQ(text::take_scalars("中文ab", 1), "中");
    EXPECT_EQ(text::take_scalars("ab", 9), "ab");
}

TEST(Text, InvalidUtf8NeverBreaks) {
    const std::string bad = "a\xe4\xb8\xff\xc0\xaf\xed\xa0\x80z";
    EXPECT_FALSE(text::is_valid_utf8(bad));
    EXPECT_TRUE(text::is_valid_utf8("\xef\xbf\xbd ok"));
    EXPECT_EQ(text::scalar_count(bad), 10u);
    EXPECT_TRUE(text::is_valid_utf8(text::to_valid_utf8(bad)));
    EXPECT_EQ(text::take_scalars("\xe4\xb8", 1), "\xe4");
    EXPECT_EQ(text::trim(std::string("\xe4\xb8  ")), "\xe4\xb8");
}

TEST(Text, SplitLines) {
    struct Case { const char* in; std::vector<std::string> out; };
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\r\nb\r\n\r\nc", {"a", "b", "", "c"}},
        {"\n\n", {"", ""}},
        {"a\rb\r", {"a\rb\r"}},
    };
    for (const auto& c : cases) {
        auto lines = text::split_lines(c.in);
        std::vector<std::string> got(lines.begin(), lines.end());
        EXPECT_EQ(got, c.out) << c.in;
    }
}

TEST(Text, AsciiLowerOnly) {
    EXPECT_EQ(text::ascii_lower("AbÄ"), "abÄ");
    EXPECT_TRUE(text::contains_ascii_ci("No Clipboard Data", "clipboard"));
}
