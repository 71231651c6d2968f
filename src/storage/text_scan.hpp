#pragma once
// Byte-level forms of the white-space rules for the note reader's hot paths: the same results as
// common/text.hpp (a white-space character is matched only as its whole, valid UTF-8 sequence),
// without decoding every character.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace fennick::scan {

// Bytes that can begin a white-space character: "\t" to "\r", " ", and the lead bytes C2, E1-E3.
struct WsLeadTable {
    bool lead[256] = {};
    constexpr WsLeadTable() {
        for (int c = 0x09; c <= 0x0D; ++c) lead[c] = true;
        lead[0x20] = lead[0xC2] = lead[0xE1] = lead[0xE2] = lead[0xE3] = true;
    }
};
inline constexpr WsLeadTable WS_LEAD{};

// Byte length of the white-space character that starts at `pos`, or 0.
inline size_t ws_at(std::string_view s, size_t pos) {
    const auto at = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = at(pos);
    if (!WS_LEAD.lead[c]) return 0;
    if (c < 0x80) return 1;
    const size_t left = s.size() - pos;
    if (c == 0xC2) return left >= 2 && (at(pos + 1) == 0x85 || at(pos + 1) == 0xA0) ? 2 : 0;
    if (left < 3 || c < 0xE1 || c > 0xE3) return 0;
    const unsigned char m = at(pos + 1), l = at(pos + 2);
    if (c == 0xE1) return m == 0x9A && l == 0x80 ? 3 : 0;
    if (c == 0xE3) return m == 0x80 && l == 0x80 ? 3 : 0;
    if (m == 0x80) return (l >= 0x80 && l <= 0x8A) || l == 0xA8 || l == 0xA9 || l == 0xAF ? 3 : 0;
    if (m == 0x81) return l == 0x9F ? 3 : 0;
    return 0;
}

// Byte length of the white-space character that ends just before `pos`, or 0.
inline size_t ws_before(std::string_view s, size_t pos) {
    if (pos == 0) return 0;
    const auto c = static_cast<unsigned char>(s[pos - 1]);
    if (c < 0x80) return (c == ' ' || (c >= 0x09 && c <= 0x0D)) ? 1 : 0;
    if (pos >= 2 && ws_at(s, pos - 2) == 2) return 2;
    if (pos >= 3 && ws_at(s, pos - 3) == 3) return 3;
    return 0;
}

inline std::string_view trim_start(std::string_view s) {
    size_t pos = 0;
    while (pos < s.size()) {
        const size_t n = ws_at(s, pos);
        if (!n) break;
        pos += n;
    }
    return s.substr(pos);
}

inline std::string_view trim_end(std::string_view s) {
    size_t end = s.size();
    while (size_t n = ws_before(s, end)) end -= n;
    return s.substr(0, end);
}

inline std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

// Calls f(word) for each maximal run of characters that are not white space.
template <class F>
void for_each_word(std::string_view s, F&& f) {
    size_t pos = 0, start = std::string_view::npos;
    while (pos < s.size()) {
        const size_t n = ws_at(s, pos);
        if (n) {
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

// The words of `s` joined with one blank, appended to `out`.
inline void append_joined_words(std::string& out, std::string_view s) {
    bool first = true;
    for_each_word(s, [&](std::string_view w) {
        if (!first) out += ' ';
        first = false;
        out += w;
    });
}

inline std::string join_words(std::string_view s) {
    std::string out;
    append_joined_words(out, s);
    return out;
}

// Characters of text that is valid UTF-8 (every byte that is not a continuation byte starts one).
// On invalid input the counts may differ from the shared decoder's, but cuts stay in bounds.
inline size_t scalar_count(std::string_view s) {
    size_t n = 0;
    for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// The longest prefix of at most `n` characters.
inline std::string_view take_scalars(std::string_view s, size_t n) {
    size_t starts = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && starts++ == n) return s.substr(0, i);
    }
    return s;
}

// Runs of ASCII are skipped eight bytes at a time.
inline bool valid_utf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    const auto cont = [&](size_t i) { return i < n && (p[i] & 0xC0) == 0x80; };
    size_t i = 0;
    while (i < n) {
        if (i + 8 <= n) {
            uint64_t chunk;
            std::memcpy(&chunk, p + i, 8);
            if ((chunk & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char c = p[i];
        // The common CJK case first: a three-byte sequence that needs no range check.
        if (c >= 0xE1 && c <= 0xEF && c != 0xED && i + 2 < n && (p[i + 1] & 0xC0) == 0x80 &&
            (p[i + 2] & 0xC0) == 0x80) {
            i += 3;
            continue;
        }
        if (c < 0x80) {
            ++i;
        } else if (c >= 0xC2 && c <= 0xDF) {
            if (!cont(i + 1)) return false;
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            if (!cont(i + 1) || !cont(i + 2)) return false;
            if ((c == 0xE0 && p[i + 1] < 0xA0) || (c == 0xED && p[i + 1] >= 0xA0)) return false;  // overlong, surrogate
            i += 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return false;
            if ((c == 0xF0 && p[i + 1] < 0x90) || (c == 0xF4 && p[i + 1] >= 0x90)) return false;
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace fennick::scan
