/*
 * Decodes percent escapes in two ways. Both read two hex digits of either case after "%" and emit
 * the byte they spell. The lenient form copies a bad or cut-off escape as written, while the
 * strict form stops and reports failure.
 */
#include "app/percent_decoding.hpp"

namespace fennick::app {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Example: "a%2Fb" gives "a/b", "%zz" stays "%zz", and a trailing "%4" is kept as written.
std::string percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// Appends to `out` without clearing it. The result may hold any byte, NUL included ("%00"), so
// callers check it.
bool strict_percent_decode(std::string_view s, std::string& out) {
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // A "%" with fewer than two characters after it, as in "ab%4", fails.
        if (i + 2 >= s.size()) return false;
        int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

}  // namespace fennick::app
