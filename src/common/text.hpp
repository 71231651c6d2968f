#pragma once
// Text rules shared by every subsystem: Unicode White_Space, trimming, words, lengths in scalar
// values, ASCII lower-casing, and line splitting at "\n" with a "\r" before it dropped.
// Invalid UTF-8 is never fatal: each bad byte counts as one scalar (U+FFFD when decoded).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace fennick::text {

inline constexpr char32_t replacement_char = 0xFFFD;

bool is_white_space(char32_t c);

// The byte length of the white-space scalar that starts at `pos` (0 when none does). Bytes that
// continue a sequence never start one, so any position may be asked.
size_t multibyte_white_space_length(std::string_view s, size_t pos);
inline size_t white_space_length(std::string_view s, size_t pos) {
    const auto c = static_cast<unsigned char>(s[pos]);
    if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D) ? 1 : 0;
    return multibyte_white_space_length(s, pos);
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
bool starts_with(std::string_view s, std::string_view prefix);
bool ends_with(std::string_view s, std::string_view suffix);
std::string replace_all(std::string_view s, std::string_view from, std::string_view to);

// Lines split at "\n"; a "\r" directly before the "\n" goes with the break. A final "\n" ends the
// last line and starts no empty one; an empty text has no lines.
std::vector<std::string_view> split_lines(std::string_view s);

}  // namespace fennick::text
