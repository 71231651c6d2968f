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

TEST(Text, TrimEndFindsTheLastScalarFromTheEnd) {
    struct Case { std::string in, out; };
    const Case cases[] = {
        {"a\u3000", "a"},
        {"a \u00a0\u2028\u205f\u1680\u0085", "a"},
        {"a\u200b", "a\u200b"},                 // not White_Space
        {"a\xe3\x80", "a\xe3\x80"},             // a cut sequence is no space
        {"a\x80\x80", "a\x80\x80"},             // continuation bytes alone
        {"\xe3\xe3\x80\x80", "\xe3"},           // a bad lead byte, then an ideographic space
        {"\xe2\x80\x80\xe2\x80", "\xe2\x80\x80\xe2\x80"},
        {"\xc2\xa0", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(text::trim_end(c.in), c.out) << c.in;
    EXPECT_EQ(text::trim_start("\u3000\u00a0 x\u3000"), "x\u3000");
    EXPECT_TRUE(text::contains_white_space("a\u2029b"));
    EXPECT_FALSE(text::contains_white_space("a\xe2\x80" "b\xe2\x80"));
}

TEST(Text, FindBytesNearAndFar) {
    const std::string far = std::string(1000, 'x') + "<" + std::string(5, 'y') + "&";
    EXPECT_EQ(text::find_byte(far, '<'), 1000u);
    EXPECT_EQ(text::find_byte(far, '&', 1001), 1006u);
    EXPECT_EQ(text::find_byte(far, 'z'), std::string_view::npos);
    EXPECT_EQ(text::find_byte("ab<", '<', 3), std::string_view::npos);
    EXPECT_EQ(text::find_byte("ab<", '<', 99), std::string_view::npos);
    for (size_t at = 0; at < 20; ++at) {  // every place in and around an eight-byte block
        std::string s(20, 'x');
        s[at] = '>';
        EXPECT_EQ(text::find_byte(s, '>'), at);
        EXPECT_EQ(text::find_either(s, '<', '>'), at);
        EXPECT_EQ(text::find_either(s, '<', '>', at + 1), std::string_view::npos);
    }
    EXPECT_EQ(text::find_either(far, '&', '<'), 1000u);
    EXPECT_EQ(text::find_either(far, '&', 'y', 1001), 1001u);
    EXPECT_EQ(text::find_either("\x01\x02\x03", '\x02', '\x02'), 1u);  // bytes one apart from the one sought
}

TEST(Text, AsciiCaseInsensitiveSearch) {
    struct Case { std::string haystack, needle; size_t from, found, last; };
    const size_t none = std::string_view::npos;
    const Case cases[] = {
        {"<P><TABLE x>", "<table", 0, 3, 3},
        {"<table<table", "<table", 1, 6, 6},
        {"a<!-- x --><!--StartFragment-->", "<!--startfragment-->", 0, 11, 11},
        {"</TD></td>", "</td>", 1, 5, 5},
        {"<tablE", "<table", 0, 0, 0},
        {"<tabl", "<table", 0, none, none},
        {"No Clipboard Data", "CLIPBOARD", 0, 3, 3},
        {"abc", "", 1, 1, 3},
        {"abc", "", 4, none, 3},
        {"abc", "c", 3, none, 2},
        {std::string(100, '<') + "<Body>", "<body", 0, 100, 100},
        {"ÄbÄ<b>", "äb", 0, none, none},  // ASCII only: "Ä" is not "ä"
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::find_ascii_ci(c.haystack, c.needle, c.from), c.found) << c.haystack << " / " << c.needle;
        EXPECT_EQ(text::rfind_ascii_ci(c.haystack, c.needle), c.last) << c.haystack << " / " << c.needle;
    }
    EXPECT_TRUE(text::starts_with_ascii_ci("<STYLE>", "<style"));
    EXPECT_FALSE(text::starts_with_ascii_ci("<st", "<style"));
}

TEST(Text, ValidityAcrossEightByteBlocks) {
    for (size_t at = 0; at < 24; ++at) {
        std::string s(24, 'a');
        s[at] = '\xff';
        EXPECT_FALSE(text::is_valid_utf8(s)) << at;
        std::string expected = s;
        expected.replace(at, 1, "\xef\xbf\xbd");
        EXPECT_EQ(text::to_valid_utf8(s), expected) << at;
    }
    EXPECT_TRUE(text::is_valid_utf8(std::string(30, 'a') + "中文" + std::string(9, 'b')));
}
