#include "html_markdown/html_fragment.hpp"

#include <algorithm>
#include <charconv>
#include <optional>

#include "common/text.hpp"

namespace fennick {

namespace {

Error invalid_data() { return Error::make("The data is invalid. (os error 13)"); }

// A decimal offset, optionally with a leading "+"; nullopt when it is not one.
std::optional<size_t> parse_offset(std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    if (v.empty()) return std::nullopt;
    size_t n = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
    return n;
}

bool is_char_boundary(std::string_view s, size_t at) {
    if (at >= s.size()) return at == s.size();
    const auto c = static_cast<unsigned char>(s[at]);
    return (c & 0xC0) != 0x80;
}

std::string decode_utf16(std::string_view data, bool big_endian) {
    std::string out;
    out.reserve(data.size());
    auto unit = [&](size_t i) -> char32_t {
        const auto a = static_cast<unsigned char>(data[i]);
        const auto b = static_cast<unsigned char>(data[i + 1]);
        return big_endian ? char32_t((a << 8) | b) : char32_t((b << 8) | a);
    };
    size_t i = 0;
    while (i + 1 < data.size()) {
        char32_t c = unit(i);
        i += 2;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 < data.size()) {
                const char32_t low = unit(i);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    i += 2;
                } else {
                    c = text::replacement_char;
                }
            } else {
                c = text::replacement_char;
            }
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            c = text::replacement_char;
        }
        if (c == 0) continue;  // a terminating NUL some programs add
        text::append_utf8(out, c);
    }
    if (i < data.size()) text::append_utf8(out, text::replacement_char);
    return out;
}

// Removes every <name ...>...</name> element (ASCII case-insensitive) in one forward pass; an
// element that is never closed runs to the end.
std::string remove_elements(std::string_view html, std::string_view lower, std::string_view name) {
    const std::string open = std::string("<").append(name);
    const std::string close = std::string("</").append(name).append(">");
    std::string out;
    size_t pos = 0;
    while (true) {
        size_t hit = lower.find(open, pos);
        // Only the element itself: "<style>" or "<style ...", not "<styles>".
        while (hit != std::string_view::npos) {
            const size_t after = hit + open.size();
            if (after >= lower.size()) break;
            const char c = lower[after];
            if (c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') break;
            hit = lower.find(open, after);
        }
        if (hit == std::string_view::npos) break;
        out.append(html.substr(pos, hit - pos));
        const size_t end = lower.find(close, hit + open.size());
        if (end == std::string_view::npos) return out;
        pos = end + close.size();
    }
    out.append(html.substr(pos));
    return out;
}

}  // namespace

Result<std::string> extract_cf_html_fragment(std::string_view data) {
    if (!text::is_valid_utf8(data)) return invalid_data();
    std::optional<size_t> start, end;
    size_t pos = 0;
    while (pos < data.size()) {
        size_t nl = data.find('\n', pos);
        if (nl == std::string_view::npos) nl = data.size();
        std::string_view line = data.substr(pos, nl - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The header ends at the first line without a colon; the document begins with "<".
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || (!line.empty() && line.front() == '<')) break;
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = line.substr(colon + 1);
        if (name == "StartFragment" || name == "EndFragment") {
            const auto n = parse_offset(value);
            if (!n) break;
            auto& slot = name == "StartFragment" ? start : end;
            if (!slot) slot = n;
        }
        pos = nl + 1;
    }
    const size_t from = start.value_or(0);
    const size_t to = end.value_or(data.size());
    if (from > to || to > data.size()) return invalid_data();
    if (!is_char_boundary(data, from) || !is_char_boundary(data, to)) return invalid_data();
    return std::string(data.substr(from, to - from));
}

std::string clipboard_text_to_utf8(std::string_view data) {
    if (data.size() >= 2) {
        const auto a = static_cast<unsigned char>(data[0]);
        const auto b = static_cast<unsigned char>(data[1]);
        if (a == 0xFF && b == 0xFE) return decode_utf16(data.substr(2), false);
        if (a == 0xFE && b == 0xFF) return decode_utf16(data.substr(2), true);
    }
    if (data.size() >= 3 && data.substr(0, 3) == "\xEF\xBB\xBF") data.remove_prefix(3);
    const size_t nul = data.find('\0');
    if (nul != std::string_view::npos) {
        const size_t nuls = static_cast<size_t>(std::count(data.begin(), data.end(), '\0'));
        // UTF-16 without a BOM: its ASCII shows a NUL beside every byte. A few NULs only are
        // terminators some programs add to UTF-8.
        if (nuls * 4 >= data.size()) return decode_utf16(data, nul % 2 == 0);
        std::string kept;
        kept.reserve(data.size());
        for (char c : data) {
            if (c != '\0') kept += c;
        }
        return text::to_valid_utf8(kept);
    }
    if (text::is_valid_utf8(data)) return std::string(data);
    return text::to_valid_utf8(data);
}

std::string pick_html_fragment(std::string_view data) {
    const std::string html = clipboard_text_to_utf8(data);
    const std::string lower = text::ascii_lower(html);
    std::string_view picked = html;

    constexpr std::string_view start_marker = "<!--startfragment-->";
    constexpr std::string_view end_marker = "<!--endfragment-->";
    const size_t s = lower.find(start_marker);
    const size_t e = s == std::string::npos ? s : lower.find(end_marker, s + start_marker.size());
    size_t offset = 0;
    if (s != std::string::npos && e != std::string::npos) {
        offset = s + start_marker.size();
        picked = std::string_view(html).substr(offset, e - offset);
    } else {
        size_t body = lower.find("<body");
        while (body != std::string::npos) {
            const size_t after = body + 5;
            if (after >= lower.size()) {
                body = std::string::npos;
                break;
            }
            const char c = lower[after];
            if (c == '>' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '/') break;
            body = lower.find("<body", after);
        }
        if (body != std::string::npos) {
            const size_t gt = lower.find('>', body);
            if (gt != std::string::npos) {
                offset = gt + 1;
                const size_t close = lower.rfind("</body>");
                const size_t stop = (close == std::string::npos || close < offset) ? lower.size() : close;
                picked = std::string_view(html).substr(offset, stop - offset);
            }
        }
    }
    std::string out(picked);
    for (std::string_view name : {std::string_view("head"), std::string_view("style"), std::string_view("script")}) {
        const std::string l = text::ascii_lower(out);
        if (l.find(std::string("<").append(name)) == std::string::npos) continue;
        out = remove_elements(out, l, name);
    }
    return out;
}

}  // namespace fennick
