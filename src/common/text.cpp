#include "common/text.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace fennick::text {

bool is_white_space(char32_t c) {
    if (c >= 0x09 && c <= 0x0D) return true;
    switch (c) {
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000: return true;
        default: return c >= 0x2000 && c <= 0x200A;
    }
}

namespace {

// Eight bytes at a time: searches and checks read blocks of text as one number.
constexpr bool LITTLE_ENDIAN_BYTES = std::endian::native == std::endian::little;
constexpr std::uint64_t ONES = 0x0101010101010101u;
constexpr std::uint64_t HIGH_BITS = ONES << 7;

std::uint64_t load8(std::string_view s, size_t at) {
    std::uint64_t block;
    std::memcpy(&block, s.data() + at, 8);
    return block;
}

// Whether the eight bytes at `at` are all ASCII: text is mostly ASCII, skipped a block at a time.
bool ascii_block(std::string_view s, size_t at) { return at + 8 <= s.size() && (load8(s, at) & HIGH_BITS) == 0; }

// The bytes of `block` equal to `c`, marked by their high bit. Only the lowest mark is sure (a
// borrow may mark the byte above a hit), which is all a search needs.
std::uint64_t equal_bytes(std::uint64_t block, char c) {
    const std::uint64_t x = block ^ (ONES * static_cast<unsigned char>(c));
    return (x - ONES) & ~x & HIGH_BITS;
}

// The byte of the lowest mark, counted from the start of the text (little-endian only).
size_t lowest_marked(std::uint64_t marks) { return static_cast<size_t>(std::countr_zero(marks)) / 8; }

// Length of the well-formed sequence of two to four bytes at `i`, or 0 where the bytes there are
// not one: an overlong form, a surrogate, beyond U+10FFFF, a missing continuation byte.
size_t multibyte_length(std::string_view s, size_t i) {
    const auto p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    const unsigned char c = p[i];
    const auto cont = [&](size_t k) { return k < n && (p[k] & 0xC0) == 0x80; };
    if (c >= 0xC2 && c <= 0xDF) return cont(i + 1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(i + 1) || !cont(i + 2)) return 0;
        if ((c == 0xE0 && p[i + 1] < 0xA0) || (c == 0xED && p[i + 1] >= 0xA0)) return 0;
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return 0;
        if ((c == 0xF0 && p[i + 1] < 0x90) || (c == 0xF4 && p[i + 1] >= 0x90)) return 0;
        return 4;
    }
    return 0;
}

// Length of the well-formed UTF-8 sequence at `i`, or 0. ASCII and the common CJK case (three
// bytes that need no range check) are decided here, in the callers' loops.
[[gnu::always_inline]] inline size_t sequence_length(std::string_view s, size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return 1;
    const auto cont = [&](size_t k) { return (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80; };
    if (c >= 0xE1 && c <= 0xEF && c != 0xED && i + 2 < s.size() && cont(i + 1) && cont(i + 2)) return 3;
    return multibyte_length(s, i);
}

// Bytes of the scalar at `i`: its sequence, or the one bad byte that stands for U+FFFD.
[[gnu::always_inline]] inline size_t scalar_length(std::string_view s, size_t i) {
    const size_t len = sequence_length(s, i);
    return len ? len : 1;
}

// The length of the longest prefix of `s` that is valid UTF-8.
size_t valid_utf8_prefix(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        if (ascii_block(s, i)) {
            i += 8;
            continue;
        }
        const size_t len = sequence_length(s, i);
        if (len == 0) return i;
        i += len;
    }
    return s.size();
}

bool equal_ascii_ci(const char* a, std::string_view b) {
    for (size_t i = 0; i < b.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

}  // namespace

char32_t decode_next(std::string_view s, size_t& pos) {
    const size_t len = sequence_length(s, pos);
    if (len == 0) {
        ++pos;
        return REPLACEMENT_CHAR;
    }
    const auto b0 = static_cast<unsigned char>(s[pos]);
    char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (size_t i = 1; i < len; ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[pos + i]) & 0x3F);
    pos += len;
    return cp;
}

bool is_valid_utf8(std::string_view s) { return valid_utf8_prefix(s) == s.size(); }

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string to_valid_utf8(std::string_view s) {
    const size_t valid = valid_utf8_prefix(s);
    std::string out(s.substr(0, valid));
    if (valid == s.size()) return out;
    out.reserve(s.size() + 16);
    size_t pos = valid;
    while (pos < s.size()) append_utf8(out, decode_next(s, pos));
    return out;
}

std::string_view trim_start(std::string_view s) {
    size_t pos = 0;
    while (pos < s.size()) {
        const size_t n = white_space_length(s, pos);
        if (n == 0) break;
        pos += n;
    }
    return s.substr(pos);
}

std::string_view trim_end(std::string_view s) {
    size_t end = s.size();
    while (const size_t n = white_space_before(s, end)) end -= n;
    return s.substr(0, end);
}

std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

bool is_blank(std::string_view s) { return trim_start(s).empty(); }

bool contains_white_space(std::string_view s) {
    for (size_t pos = 0; pos < s.size(); ++pos) {
        if (white_space_length(s, pos) != 0) return true;
    }
    return false;
}

std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    for_each_word(s, [&](std::string_view w) { out.push_back(w); });
    return out;
}

void append_joined_words(std::string& out, std::string_view s) {
    bool first = true;
    for_each_word(s, [&](std::string_view w) {
        if (!first) out += ' ';
        first = false;
        out += w;
    });
}

std::string join_words(std::string_view s) {
    std::string out;
    append_joined_words(out, s);
    return out;
}

size_t scalar_count(std::string_view s) {
    size_t i = 0, count = 0;
    while (i < s.size()) {
        if (ascii_block(s, i)) {
            i += 8;
            count += 8;
            continue;
        }
        i += scalar_length(s, i);
        ++count;
    }
    return count;
}

std::string_view take_scalars(std::string_view s, size_t count) {
    size_t i = 0;
    while (i < s.size() && count > 0) {
        if (count >= 8 && ascii_block(s, i)) {
            i += 8;
            count -= 8;
            continue;
        }
        i += scalar_length(s, i);
        --count;
    }
    return s.substr(0, i);
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

size_t find_byte(std::string_view s, char c, size_t from) {
    if (from >= s.size()) return std::string_view::npos;
    size_t i = from;
    if constexpr (LITTLE_ENDIAN_BYTES) {
        // A library memchr costs a call for every hit, and in markup hits are a few bytes apart:
        // the next 64 bytes are searched here.
        for (const size_t near = std::min(s.size(), from + 64); i + 8 <= near; i += 8) {
            if (const std::uint64_t marks = equal_bytes(load8(s, i), c)) return i + lowest_marked(marks);
        }
    }
    const void* hit = std::memchr(s.data() + i, c, s.size() - i);
    return hit == nullptr ? std::string_view::npos : static_cast<size_t>(static_cast<const char*>(hit) - s.data());
}

size_t find_either(std::string_view s, char a, char b, size_t from) {
    if (from >= s.size()) return std::string_view::npos;
    size_t i = from;
    if constexpr (LITTLE_ENDIAN_BYTES) {
        for (; i + 8 <= s.size(); i += 8) {
            const std::uint64_t block = load8(s, i);
            if (const std::uint64_t marks = equal_bytes(block, a) | equal_bytes(block, b))
                return i + lowest_marked(marks);
        }
    }
    for (; i < s.size(); ++i) {
        if (s[i] == a || s[i] == b) return i;
    }
    return std::string_view::npos;
}

size_t find_ascii_ci(std::string_view haystack, std::string_view needle, size_t from) {
    if (from > haystack.size() || needle.size() > haystack.size() - from) return std::string_view::npos;
    if (needle.empty()) return from;
    // Candidates come from one byte of the needle that has no case: the first such byte other
    // than "<" (rarer in markup: the "!" of "<!--", the "/" of "</td>"), else "<".
    auto caseless = [](char c) { return ascii_lower(c) == c && !(c >= 'a' && c <= 'z'); };
    size_t anchor = needle.size();
    for (size_t i = 0; i < needle.size() && anchor == needle.size(); ++i) {
        if (caseless(needle[i]) && needle[i] != '<') anchor = i;
    }
    for (size_t i = 0; i < needle.size() && anchor == needle.size(); ++i) {
        if (caseless(needle[i])) anchor = i;
    }
    const size_t last = haystack.size() - needle.size();
    if (anchor == needle.size()) {
        for (size_t i = from; i <= last; ++i) {
            if (equal_ascii_ci(haystack.data() + i, needle)) return i;
        }
        return std::string_view::npos;
    }
    // Every marked byte a candidate; a false mark fails the comparison.
    const size_t end = last + anchor + 1;  // candidates for the anchor lie before it
    const char c = needle[anchor];
    size_t at = from + anchor;
    if constexpr (LITTLE_ENDIAN_BYTES) {
        for (; at + 8 <= end; at += 8) {
            for (std::uint64_t marks = equal_bytes(load8(haystack, at), c); marks != 0; marks &= marks - 1) {
                const size_t start = at + lowest_marked(marks) - anchor;
                if (equal_ascii_ci(haystack.data() + start, needle)) return start;
            }
        }
    }
    for (; at < end; ++at) {
        if (haystack[at] == c && equal_ascii_ci(haystack.data() + at - anchor, needle)) return at - anchor;
    }
    return std::string_view::npos;
}

size_t rfind_ascii_ci(std::string_view haystack, std::string_view needle) {
    if (needle.size() > haystack.size()) return std::string_view::npos;
    for (size_t i = haystack.size() - needle.size() + 1; i-- > 0;) {
        if (equal_ascii_ci(haystack.data() + i, needle)) return i;
    }
    return std::string_view::npos;
}

bool starts_with_ascii_ci(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && equal_ascii_ci(s.data(), prefix);
}

bool contains_ascii_ci(std::string_view haystack, std::string_view needle) {
    return find_ascii_ci(haystack, needle) != std::string_view::npos;
}

std::string replace_all(std::string_view s, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(s);
    std::string out;
    out.reserve(s.size());
    size_t pos = 0;
    while (true) {
        const size_t hit = s.find(from, pos);
        if (hit == std::string_view::npos) break;
        out.append(s.substr(pos, hit - pos));
        out.append(to);
        pos = hit + from.size();
    }
    out.append(s.substr(pos));
    return out;
}

std::vector<std::string_view> split_lines(std::string_view s) {
    std::vector<std::string_view> out;
    out.reserve(static_cast<size_t>(std::count(s.begin(), s.end(), '\n')) + 1);  // never copied as it grows
    size_t start = 0;
    while (start < s.size()) {
        const size_t nl = s.find('\n', start);
        if (nl == std::string_view::npos) {
            out.push_back(s.substr(start));
            break;
        }
        size_t end = nl;
        if (end > start && s[end - 1] == '\r') --end;
        out.push_back(s.substr(start, end - start));
        start = nl + 1;
    }
    return out;
}

std::string mebibytes(size_t bytes) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return buf;
}

}  // namespace fennick::text
