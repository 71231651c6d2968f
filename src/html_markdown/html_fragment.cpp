/*
 * Turns raw clipboard bytes into UTF-8 text and cuts out the copied HTML fragment.
 * extract_cf_html_fragment reads the byte offsets from a CF_HTML header and slices the data at
 * them. pick_html_fragment first normalises the encoding through as_utf8, which guesses UTF-16
 * from a byte-order mark or from the share of NUL bytes. It then narrows the text to the fragment
 * markers or the body, and strips head, style and script elements in place. Views returned by
 * these functions point either into the caller's data or into the caller's storage string, so that
 * string must outlive them.
 */
#include "html_markdown/html_fragment.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <optional>

#include "common/text.hpp"

namespace fennick {

namespace {

Error invalid_data() { return Error::make("The data is invalid. (os error 13)"); }

// A decimal offset, optionally with a leading "+"; nullopt when it is not one.
std::optional<size_t> parse_offset(std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    // Spaces and tabs are trimmed first, so " +120 " yields 120; a "-" is left in place and makes
    // from_chars fail.
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    if (v.empty()) return std::nullopt;
    size_t n = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    // Trailing junk such as "12x" leaves end short of the view, and a value too large for size_t
    // sets an error, so both give nullopt.
    if (ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
    return n;
}

bool is_char_boundary(std::string_view s, size_t at) {
    // The position just past the end counts as a boundary; anything beyond it does not.
    if (at >= s.size()) return at == s.size();
    const auto c = static_cast<unsigned char>(s[at]);
    // A UTF-8 continuation byte has the form 10xxxxxx, so an offset landing on one splits a
    // character.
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
                    // For example, D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                    // 0x1F600.
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    i += 2;
                } else {
                    // A high surrogate followed by a unit that is not a low surrogate becomes
                    // U+FFFD; that unit is not consumed and is decoded on the next turn of the
                    // loop.
                    c = text::REPLACEMENT_CHAR;
                }
            } else {
                c = text::REPLACEMENT_CHAR;
            }
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            c = text::REPLACEMENT_CHAR;
        }
        if (c == 0) continue;  // a terminating NUL some programs add
        text::append_utf8(out, c);
    }
    // A single odd byte left over at the end becomes one replacement character.
    if (i < data.size()) text::append_utf8(out, text::REPLACEMENT_CHAR);
    return out;
}

// Removes every <name ...>...</name> element (ASCII case-insensitive) in one forward pass, in
// place: the text kept is moved forward over what is removed. An element never closed runs to the end.
void remove_elements(std::string& html, std::string_view name) {
    const std::string open = std::string("<").append(name);
    const std::string close = std::string("</").append(name).append(">");
    size_t written = 0;
    size_t pos = 0;
    auto keep = [&](size_t end) {
        // memmove is needed because the kept bytes move left over the same buffer; written never
        // passes pos.
        std::memmove(html.data() + written, html.data() + pos, end - pos);
        written += end - pos;
    };
    while (true) {
        size_t hit = text::find_ascii_ci(html, open, pos);
        // Only the element itself: "<style>" or "<style ...", not "<styles>".
        while (hit != std::string::npos) {
            const size_t after = hit + open.size();
            // A name that ends the text counts as a hit, so a trailing "<style" and everything
            // after it is cut off.
            if (after >= html.size()) break;
            const char c = html[after];
            if (c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') break;
            hit = text::find_ascii_ci(html, open, after);
        }
        if (hit == std::string::npos) break;
        keep(hit);
        const size_t end = text::find_ascii_ci(html, close, hit + open.size());
        if (end == std::string::npos) {
            // An unclosed element removes everything from its opening tag to the end of the text.
            html.resize(written);
            return;
        }
        pos = end + close.size();
    }
    keep(html.size());
    html.resize(written);
}

// Removed from a picked fragment, one name after the other.
constexpr std::array<std::string_view, 3> REMOVED_ELEMENTS{"head", "style", "script"};

// Whether "<" followed by one of the removed names is anywhere in `html` (ASCII case-insensitive).
bool mentions_removed_element(std::string_view html) {
    for (size_t lt = text::find_byte(html, '<'); lt != std::string_view::npos;
         lt = text::find_byte(html, '<', lt + 1)) {
        const std::string_view after = html.substr(lt + 1);
        // Setting the 0x20 bit lowercases ASCII letters, which skips most tags cheaply before the
        // name comparison.
        if (after.empty() || ((after[0] | 0x20) != 'h' && (after[0] | 0x20) != 's')) continue;
        for (std::string_view name : REMOVED_ELEMENTS) {
            // This is a prefix test, so "<header" also matches; remove_elements then checks the
            // character after the name and leaves such tags alone.
            if (text::starts_with_ascii_ci(after, name)) return true;
        }
    }
    return false;
}

// `data` as UTF-8 (see clipboard_text_to_utf8): a view of it when it is already, else the text
// converted into `converted`.
std::string_view as_utf8(std::string_view data, std::string& converted) {
    if (data.size() >= 2) {
        const auto a = static_cast<unsigned char>(data[0]);
        const auto b = static_cast<unsigned char>(data[1]);
        // The assignment yields converted, so the returned view points into the caller's string.
        if (a == 0xFF && b == 0xFE) return converted = decode_utf16(data.substr(2), false);
        if (a == 0xFE && b == 0xFF) return converted = decode_utf16(data.substr(2), true);
    }
    // A UTF-8 byte-order mark is only skipped by narrowing the view; nothing is copied.
    if (data.size() >= 3 && data.substr(0, 3) == "\xEF\xBB\xBF") data.remove_prefix(3);
    const size_t nul = data.find('\0');
    if (nul != std::string_view::npos) {
        // The parity of the first NUL picks the byte order: in "a\0b\0" it sits at 1, so the text
        // is little-endian; in "\0a\0b" it sits at 0, so it is big-endian.
        const size_t nuls = static_cast<size_t>(std::count(data.begin(), data.end(), '\0'));
        // UTF-16 without a BOM: its ASCII shows a NUL beside every byte. A few NULs only are
        // terminators some programs add to UTF-8.
        if (nuls * 4 >= data.size()) return converted = decode_utf16(data, nul % 2 == 0);
        // With only a few NULs, all of them are dropped and the rest is repaired as UTF-8.
        std::string kept;
        kept.reserve(data.size());
        for (char c : data) {
            if (c != '\0') kept += c;
        }
        return converted = text::to_valid_utf8(kept);
    }
    // Already valid UTF-8 is returned as a view of the input without a copy.
    if (text::is_valid_utf8(data)) return data;
    return converted = text::to_valid_utf8(data);
}

}  // namespace

Result<std::string> extract_cf_html_fragment(std::string_view data) {
    if (!text::is_valid_utf8(data)) return invalid_data();
    std::optional<size_t> start, end;
    size_t pos = 0;
    // Header lines are read up to the first line without a colon or the first line starting with
    // "<"; a bare "\n" line ending is accepted as well as "\r\n".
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
            // An unreadable offset ends the header scan; offsets found before it are kept.
            if (!n) break;
            auto& slot = name == "StartFragment" ? start : end;
            // Only the first occurrence of each name is used; later duplicates are ignored.
            if (!slot) slot = n;
        }
        pos = nl + 1;
    }
    // For example, a header with only "StartFragment:10" gives the bytes from 10 to the end of the
    // data.
    const size_t from = start.value_or(0);
    const size_t to = end.value_or(data.size());
    // Offsets count bytes of the whole data including the header, so a start of 50 with an end of
    // 40, or an end past the data, both fail.
    if (from > to || to > data.size()) return invalid_data();
    if (!is_char_boundary(data, from) || !is_char_boundary(data, to)) return invalid_data();
    return std::string(data.substr(from, to - from));
}

std::string clipboard_text_to_utf8(std::string_view data) {
    std::string converted;
    const std::string_view text = as_utf8(data, converted);
    // The pointer comparison tells whether as_utf8 converted the data; if not, the view into the
    // input is copied out.
    return text.data() == converted.data() ? converted : std::string(text);
}

std::string_view pick_html_fragment(std::string_view data, std::string& storage) {
    const std::string_view html = as_utf8(data, storage);
    std::string_view picked = html;

    constexpr std::string_view start_marker = "<!--startfragment-->";
    constexpr std::string_view end_marker = "<!--endfragment-->";
    const size_t s = text::find_ascii_ci(html, start_marker);
    // The end marker is searched for only after the start marker, so an end marker that comes
    // first is ignored.
    const size_t e = s == std::string::npos ? s : text::find_ascii_ci(html, end_marker, s + start_marker.size());
    if (s != std::string::npos && e != std::string::npos) {
        const size_t offset = s + start_marker.size();
        picked = html.substr(offset, e - offset);
    } else {
        size_t body = text::find_ascii_ci(html, "<body");
        while (body != std::string::npos) {
            const size_t after = body + 5;
            if (after >= html.size()) {
                body = std::string::npos;
                break;
            }
            const char c = html[after];
            // Only "<body" followed by ">", white space or "/" counts, so "<bodyx" is skipped.
            if (c == '>' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '/') break;
            body = text::find_ascii_ci(html, "<body", after);
        }
        if (body != std::string::npos) {
            const size_t gt = html.find('>', body);
            if (gt != std::string::npos) {
                const size_t offset = gt + 1;
                const size_t close = text::rfind_ascii_ci(html, "</body>");
                // The last "</body>" ends the fragment; if it is missing or lies before the
                // content, the fragment runs to the end.
                const size_t stop = (close == std::string::npos || close < offset) ? html.size() : close;
                picked = html.substr(offset, stop - offset);
            }
        }
    }
    // Most fragments hold none of the three: one pass to see, then one removal per name found.
    if (!mentions_removed_element(picked)) return picked;
    // The removal rewrites its string in place, and picked may view the caller's data, so it works
    // on a copy.
    std::string out(picked);
    for (std::string_view name : REMOVED_ELEMENTS) {
        if (text::find_ascii_ci(out, std::string("<").append(name)) != std::string::npos) remove_elements(out, name);
    }
    // out is filled before storage is overwritten, because picked may itself be a view into
    // storage.
    storage = std::move(out);
    return storage;
}

std::string pick_html_fragment(std::string_view data) {
    std::string storage;
    const std::string_view picked = pick_html_fragment(data, storage);
    // The view covers all of storage only when storage holds the result, which is then returned
    // without another copy.
    if (picked.data() == storage.data() && picked.size() == storage.size()) return storage;
    return std::string(picked);
}

}  // namespace fennick
