#pragma once
// Text rules shared by every subsystem: Unicode White_Space, trimming, words, lengths in scalar
// values, ASCII lower-casing, and line splitting at "\n" with a "\r" before it dropped.
// Invalid UTF-8 is never fatal: each bad byte counts as one scalar (U+FFFD when decoded).
// White space is matched on the bytes (only as its whole, valid UTF-8 sequence), so the note
// reader's hot paths need not decode every character.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace fennick::text {

inline constexpr char32_t REPLACEMENT_CHAR = 0xFFFD;

bool is_white_space(char32_t c);

namespace detail {
// Bytes that can begin a white-space scalar: "\t" to "\r", " ", and the lead bytes C2, E1-E3.
struct WhiteSpaceLeads {
    bool lead[256] = {};
    constexpr WhiteSpaceLeads() {
        for (int c = 0x09; c <= 0x0D; ++c) lead[c] = true;
        lead[0x20] = lead[0xC2] = lead[0xE1] = lead[0xE2] = lead[0xE3] = true;
    }
};
inline constexpr WhiteSpaceLeads WHITE_SPACE_LEADS{};
}  // namespace detail

// The byte length of the white-space scalar that starts at `pos` (0 when none does), matched on
// its bytes without decoding; most bytes are turned away by one table look-up. Bytes that
// continue a sequence never start one, so any position may be asked.
inline size_t white_space_length(std::string_view s, size_t pos) {
    const auto at = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = at(pos);
    if (!detail::WHITE_SPACE_LEADS.lead[c]) return 0;
    if (c < 0x80) return 1;
    // Outside ASCII every white-space scalar is U+0085, U+00A0 or in U+1680..U+3000.
    const size_t left = s.size() - pos;
    if (c == 0xC2) return left >= 2 && (at(pos + 1) == 0x85 || at(pos + 1) == 0xA0) ? 2 : 0;
    if (left < 3) return 0;
    const unsigned char m = at(pos + 1), l = at(pos + 2);
    if (c == 0xE1) return m == 0x9A && l == 0x80 ? 3 : 0;
    if (c == 0xE3) return m == 0x80 && l == 0x80 ? 3 : 0;
    if (m == 0x80) return (l >= 0x80 && l <= 0x8A) || l == 0xA8 || l == 0xA9 || l == 0xAF ? 3 : 0;
    if (m == 0x81) return l == 0x9F ? 3 : 0;
    return 0;
}

// Byte length of the white-space scalar that ends just before `pos`, or 0. A white-space
// sequence starts with a byte that starts a scalar whatever precedes it, so looking back is exact.
inline size_t white_space_before(std::string_view s, size_t pos) {
    if (pos == 0) return 0;
    if (static_cast<unsigned char>(s[pos - 1]) < 0x80) return white_space_length(s, pos - 1);
    if (pos >= 2 && white_space_length(s, pos - 2) == 2) return 2;
    if (pos >= 3 && white_space_length(s, pos - 3) == 3) return 3;
    return 0;
}

// Decodes the scalar at `pos` and advances `pos`; an invalid sequence yields U+FFFD and skips one byte.
char32_t decode_next(std::string_view s, size_t& pos);
bool is_valid_utf8(std::string_view s);
// Invalid sequences replaced by U+FFFD.
std::string to_valid_utf8(std::string_view s);
void append_utf8(std::string& out, char32_t c);

std::string_view trim(std::string_view s);
std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);
bool is_blank(std::string_view s);
bool contains_white_space(std::string_view s);
// Maximal runs of characters that are not white space.
std::vector<std::string_view> words(std::string_view s);

// Calls f(word) for each word of `s`, in order.
template <class F>
void for_each_word(std::string_view s, F&& f) {
    size_t pos = 0, start = std::string_view::npos;
    while (pos < s.size()) {
        if (const size_t n = white_space_length(s, pos)) {
            if (start != std::string_view::npos) {
                f(s.substr(start, pos - start));
                start = std::string_view::npos;
            }
            pos += n;
        } else {
            if (start == std::string_view::npos) start = pos;
            ++pos;
        }
    }
    if (start != std::string_view::npos) f(s.substr(start));
}

// The words of `s` joined with one blank (appended to `out`).
void append_joined_words(std::string& out, std::string_view s);
std::string join_words(std::string_view s);

size_t scalar_count(std::string_view s);
// The longest prefix of at most `n` scalars; never splits a character.
std::string_view take_scalars(std::string_view s, size_t n);

// The position of the next byte `c` at or after `from`, npos when there is none. Quick for the
// near hits of markup (a tag every few bytes) as well as the far ones of plain text.
size_t find_byte(std::string_view s, char c, size_t from = 0);
// The same for the first of two bytes.
size_t find_either(std::string_view s, char a, char b, size_t from = 0);

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string ascii_lower(std::string_view s);
// Searches as in an ASCII-lower-cased copy of both texts, without making one.
size_t find_ascii_ci(std::string_view haystack, std::string_view needle, size_t from = 0);
size_t rfind_ascii_ci(std::string_view haystack, std::string_view needle);
bool starts_with_ascii_ci(std::string_view s, std::string_view prefix);
bool contains_ascii_ci(std::string_view haystack, std::string_view needle);
std::string replace_all(std::string_view s, std::string_view from, std::string_view to);

// Lines split at "\n"; a "\r" directly before the "\n" goes with the break. A final "\n" ends the
// last line and starts no empty one; an empty text has no lines.
std::vector<std::string_view> split_lines(std::string_view s);

// A size for people to read in error texts: "5.4 MiB".
std::string mebibytes(size_t bytes);

}  // namespace fennick::text
