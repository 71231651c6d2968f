/*
 * Tests the UTF-8 text helpers: trimming and word splitting on Unicode White_Space, scalar
 * counting and cutting, validity checks and repair, line splitting, byte search and ASCII-only
 * case-insensitive search. Fixed cases pin the edges, such as cut sequences, stray continuation
 * bytes and positions around eight-byte blocks. Two broader tests compare the byte-level
 * white-space rules with decoding: one walks every scalar value, and one walks seeded random
 * strings built from white space, near-misses and broken sequences. Bytes that form no valid
 * sequence count as one scalar each and are not white space.
 */
#include <gtest/gtest.h>

#include <random>

#include "common/text.hpp"

using namespace fennick;

TEST(Text, TrimUsesUnicodeWhiteSpace) {
    // Ideographic space, no-break space, tab and CR LF are all stripped from the ends, while the
    // space inside "a b" stays.
    EXPECT_EQ(text::trim("\u3000 \t a b \u00a0\r\n"), "a b");
    EXPECT_EQ(text::trim("\u200b x"), "\u200b x");  // zero-width space is not White_Space
    EXPECT_TRUE(text::is_blank(" \u2028\u205f "));
    // A lone invalid byte is content, so the text is not blank.
    EXPECT_FALSE(text::is_blank("\xff"));
}

TEST(Text, WordsAndCounts) {
    // Words split on any White_Space, including the ideographic space between "#a" and "b", and
    // punctuation such as "#" stays part of its word.
    auto w = text::words("  #a\u3000b  中文 ");
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0], "#a");
    EXPECT_EQ(w[1], "b");
    EXPECT_EQ(w[2], "中文");
    // Counts scalars, not bytes: two three-byte CJK characters plus two ASCII letters give 4.
    EXPECT_EQ(text::scalar_count("中文ab"), 4u);
    EXPECT_EQ(text::take_scalars("中文ab", 1), "中");
    // Asking for more scalars than exist returns the whole string.
    EXPECT_EQ(text::take_scalars("ab", 9), "ab");
}

TEST(Text, InvalidUtf8NeverBreaks) {
    const std::string bad = "a\xe4\xb8\xff\xc0\xaf\xed\xa0\x80z";
    EXPECT_FALSE(text::is_valid_utf8(bad));
    EXPECT_TRUE(text::is_valid_utf8("\xef\xbf\xbd ok"));
    // Ten bytes give ten scalars, because each byte that belongs to no valid sequence counts as a
    // scalar of its own.
    EXPECT_EQ(text::scalar_count(bad), 10u);
    EXPECT_TRUE(text::is_valid_utf8(text::to_valid_utf8(bad)));
    // Taking one scalar of a truncated sequence keeps only its first byte, since that byte alone
    // already counts as one scalar.
    EXPECT_EQ(text::take_scalars("\xe4\xb8", 1), "\xe4");
    // The cut sequence is not white space, so only the two trailing spaces are removed.
    EXPECT_EQ(text::trim(std::string("\xe4\xb8  ")), "\xe4\xb8");
}

TEST(Text, SplitLines) {
    struct Case {
        const char* in;
        std::vector<std::string> out;
    };
    // Lines end at LF or CR LF. A final terminator adds no empty line, two bare LFs give two empty
    // lines, and a lone CR stays inside the line as ordinary content.
    const Case cases[] = {
        {"", {}},           {"a", {"a"}},           {"a\n", {"a"}}, {"a\r\nb\r\n\r\nc", {"a", "b", "", "c"}},
        {"\n\n", {"", ""}}, {"a\rb\r", {"a\rb\r"}},
    };
    for (const auto& c : cases) {
        auto lines = text::split_lines(c.in);
        // The result is copied into std::string values so the comparison does not depend on the
        // element type split_lines returns.
        std::vector<std::string> got(lines.begin(), lines.end());
        EXPECT_EQ(got, c.out) << c.in;
    }
}

TEST(Text, AsciiLowerOnly) {
    // Only ASCII letters are lowered; the non-ASCII capital is left unchanged.
    EXPECT_EQ(text::ascii_lower("AbÄ"), "abÄ");
    EXPECT_TRUE(text::contains_ascii_ci("No Clipboard Data", "clipboard"));
}

TEST(Text, TrimEndFindsTheLastScalarFromTheEnd) {
    struct Case {
        std::string in, out;
    };
    // Trimming from the end stops at any cut sequence or stray continuation byte, because such
    // bytes are not white space. A bad lead byte before a real space still lets that space go,
    // while the bad byte itself remains.
    const Case cases[] = {
        {"a\u3000", "a"},
        {"a \u00a0\u2028\u205f\u1680\u0085", "a"},
        {"a\u200b", "a\u200b"},        // not White_Space
        {"a\xe3\x80", "a\xe3\x80"},    // a cut sequence is no space
        {"a\x80\x80", "a\x80\x80"},    // continuation bytes alone
        {"\xe3\xe3\x80\x80", "\xe3"},  // a bad lead byte, then an ideographic space
        {"\xe2\x80\x80\xe2\x80", "\xe2\x80\x80\xe2\x80"},
        {"\xc2\xa0", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(text::trim_end(c.in), c.out) << c.in;
    // trim_start removes only leading white space, so the trailing ideographic space after x
    // stays.
    EXPECT_EQ(text::trim_start("\u3000\u00a0 x\u3000"), "x\u3000");
    EXPECT_TRUE(text::contains_white_space("a\u2029b"));
    // Cut multi-byte sequences next to letters do not count as white space.
    EXPECT_FALSE(
        text::contains_white_space("a\xe2\x80"
                                   "b\xe2\x80"));
}

TEST(Text, FindBytesNearAndFar) {
    // The '<' sits at byte 1000 and the '&' at 1006: 1000 x, then '<', then five y. Both are far
    // past the first eight-byte block.
    const std::string far = std::string(1000, 'x') + "<" + std::string(5, 'y') + "&";
    EXPECT_EQ(text::find_byte(far, '<'), 1000u);
    // Starting at 1001 skips the '<' and reaches the '&' at 1000 + 1 + 5 = 1006.
    EXPECT_EQ(text::find_byte(far, '&', 1001), 1006u);
    EXPECT_EQ(text::find_byte(far, 'z'), std::string_view::npos);
    // A start at the end or past it yields npos rather than reading out of range.
    EXPECT_EQ(text::find_byte("ab<", '<', 3), std::string_view::npos);
    EXPECT_EQ(text::find_byte("ab<", '<', 99), std::string_view::npos);
    for (size_t at = 0; at < 20; ++at) {  // every place in and around an eight-byte block
        std::string s(20, 'x');
        s[at] = '>';
        EXPECT_EQ(text::find_byte(s, '>'), at);
        EXPECT_EQ(text::find_either(s, '<', '>'), at);
        // Starting one byte past the match finds nothing, since every other byte is 'x'.
        EXPECT_EQ(text::find_either(s, '<', '>', at + 1), std::string_view::npos);
    }
    EXPECT_EQ(text::find_either(far, '&', '<'), 1000u);
    // From 1001 the first 'y' comes before the '&', so the earlier of the two bytes wins.
    EXPECT_EQ(text::find_either(far, '&', 'y', 1001), 1001u);
    EXPECT_EQ(text::find_either("\x01\x02\x03", '\x02', '\x02'), 1u);  // bytes one apart from the one sought
}

TEST(Text, AsciiCaseInsensitiveSearch) {
    struct Case {
        std::string haystack, needle;
        size_t from, found, last;
    };
    const size_t none = std::string_view::npos;
    // Each case gives the forward result from "from" and the backward result over the whole
    // haystack. An empty needle matches at "from" while that lies within the string (from 1 gives
    // 1) and gives npos past it (from 4 in "abc"). Searched backwards, an empty needle matches at
    // the end, 3.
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
    // A haystack shorter than the needle cannot start with it.
    EXPECT_FALSE(text::starts_with_ascii_ci("<st", "<style"));
}

TEST(Text, ValidityAcrossEightByteBlocks) {
    // One invalid byte at each of 24 positions covers three eight-byte blocks. Each time it must
    // be detected and replaced in place by exactly one three-byte replacement character.
    for (size_t at = 0; at < 24; ++at) {
        std::string s(24, 'a');
        s[at] = '\xff';
        EXPECT_FALSE(text::is_valid_utf8(s)) << at;
        std::string expected = s;
        expected.replace(at, 1, "\xef\xbf\xbd");
        EXPECT_EQ(text::to_valid_utf8(s), expected) << at;
    }
    // A multi-byte run starting after 30 ASCII bytes crosses a block boundary and must still count
    // as valid.
    EXPECT_TRUE(text::is_valid_utf8(std::string(30, 'a') + "中文" + std::string(9, 'b')));
}

// White space is matched on the bytes; every scalar value is checked against the decoded rule.
TEST(Text, WhiteSpaceBytesMatchEveryScalar) {
    // Walks every code point except the surrogates, which have no UTF-8 form. Both matchers must
    // report the full encoded length for white space and 0 otherwise, one reading forward from 0
    // and the other backward from the end.
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        std::string s;
        text::append_utf8(s, c);
        const size_t expected = text::is_white_space(c) ? s.size() : 0;
        ASSERT_EQ(text::white_space_length(s, 0), expected) << std::hex << static_cast<unsigned>(c);
        ASSERT_EQ(text::white_space_before(s, s.size()), expected) << std::hex << static_cast<unsigned>(c);
    }
}

// The byte-level rules give what decoding character by character gives, also on broken UTF-8:
// random texts of white space, near-misses (U+200B, U+3001), cut and invalid sequences.
TEST(Text, ByteRulesAgreeWithDecoding) {
    // One decoded scalar together with the byte range it came from in the test string.
    struct Scalar {
        size_t begin, end;
        char32_t c;
    };
    // The pieces mix real white space with near-misses, ordinary text and invalid or cut
    // sequences, so random joins put white space right next to broken bytes.
    const std::vector<std::string> pieces = {" ",
                                             "\t",
                                             "\r\n",
                                             "\u00a0",
                                             "\u0085",
                                             "\u1680",
                                             "\u2000",
                                             "\u200a",
                                             "\u2028",
                                             "\u205f",
                                             "\u3000",
                                             "\u200b",
                                             "\u3001",
                                             "\u00a1",
                                             "a",
                                             "中",
                                             "\U0001F600",
                                             "\xe2\x80",
                                             "\xc2",
                                             "\xe3\x80",
                                             "\x80",
                                             "\xa0",
                                             "\xff",
                                             "\xed\xa0\x80",
                                             "\xe0\x80\x80",
                                             "\xf4\x90\x80\x80",
                                             "\xef\xbf\xbd"};
    // A fixed seed makes every run test the same 5000 strings, so any failure can be reproduced.
    std::mt19937 rng(13);
    for (int round = 0; round < 5000; ++round) {
        std::string s;
        // Each string has 0 to 8 pieces, and zero pieces gives the empty string.
        for (size_t k = rng() % 9; k > 0; --k) s += pieces[rng() % pieces.size()];
        std::vector<Scalar> scalars;
        for (size_t pos = 0; pos < s.size();) {
            const size_t begin = pos;
            // decode_next moves pos past exactly one scalar, so each entry records the bytes that
            // scalar used.
            const char32_t c = text::decode_next(s, pos);
            scalars.push_back({begin, pos, c});
        }
        size_t first = 0, last = 0;  // byte range without white space at either end
        bool seen = false, valid = true;
        std::vector<std::string_view> words;
        size_t word_start = std::string::npos;
        for (const Scalar& sc : scalars) {
            const bool white = text::is_white_space(sc.c);
            // A replacement character decoded from anything other than three bytes came from
            // broken input, whereas a real three-byte U+FFFD is valid.
            if (sc.c == text::REPLACEMENT_CHAR && sc.end - sc.begin != 3) valid = false;
            // first is where the first non-white scalar begins and last is where the latest one
            // ends, which together give the expected trim range.
            if (!white && !seen) first = sc.begin, seen = true;
            if (!white) last = sc.end;
            // A word closes at the first white scalar after it; a word still open when the loop
            // ends is closed after it.
            if (white && word_start != std::string::npos) {
                words.push_back(std::string_view(s).substr(word_start, sc.begin - word_start));
                word_start = std::string::npos;
            } else if (!white && word_start == std::string::npos) {
                word_start = sc.begin;
            }
        }
        if (word_start != std::string::npos) words.push_back(std::string_view(s).substr(word_start));
        const std::string_view v(s);
        ASSERT_EQ(text::trim(s), seen ? v.substr(first, last - first) : std::string_view{}) << s;
        ASSERT_EQ(text::trim_start(s), seen ? v.substr(first) : std::string_view{}) << s;
        // trim_end keeps everything up to last. That is 0 for an all-white or empty string, which
        // gives an empty view.
        ASSERT_EQ(text::trim_end(s), v.substr(0, last)) << s;
        ASSERT_EQ(text::words(s), words) << s;
        ASSERT_EQ(text::is_blank(s), !seen) << s;
        ASSERT_EQ(text::is_valid_utf8(s), valid) << s;
        ASSERT_EQ(text::scalar_count(s), scalars.size()) << s;
        // k runs up to two past the scalar count. Asking for all of them, or more, must return the
        // whole string; otherwise the cut falls at the start of scalar k.
        const size_t k = rng() % (scalars.size() + 2);
        ASSERT_EQ(text::take_scalars(s, k), v.substr(0, k < scalars.size() ? scalars[k].begin : s.size())) << s;
    }
}

TEST(Text, JoinedWords) {
    // Any run of white space becomes one ASCII space, and white space at both ends is dropped
    // entirely.
    EXPECT_EQ(text::join_words("  a\u3000\u3000b\n\tc  "), "a b c");
    EXPECT_EQ(text::join_words(" \u2028 "), "");
    std::string out = "x:";
    // The joined words are appended straight after the existing text, with no separator added in
    // front.
    text::append_joined_words(out, "\u00a0y  z");
    EXPECT_EQ(out, "x:y z");
}
