/*
 * Finds and removes daily-summary blocks in a note's text, where a marker or heading counts only
 * when it stands alone on its line. The line test scans whole UTF-8 white-space characters
 * backward to the line start with ws_before and forward to the line end with the shared decoder.
 * remove_summary_blocks runs remove_style twice, first for the current marker pair and then for
 * the legacy pair over that result. Each cut also takes the nearest unused line-alone summary
 * heading above the block, and the joins are reduced to one blank line.
 */
#include "storage/summary_blocks.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "common/text.hpp"

namespace fennick {
namespace {

// Byte length of the white-space character that ends just before `pos`, or 0. A "\n" counts as
// none here: it ends the scan at the line's start.
size_t ws_before(std::string_view s, size_t pos) {
    if (pos == 0) return 0;
    const auto b = [&](size_t back) { return static_cast<unsigned char>(s[pos - back]); };
    const unsigned char c = b(1);
    // "\n" lies in the 0x09-0x0D range, so without this check the backward scan would cross into
    // the previous line.
    if (c == '\n') return 0;
    if ((c >= 0x09 && c <= 0x0D) || c == 0x20) return 1;
    // A two-byte character is matched only as its whole sequence: a no-break space is C2 A0, so
    // with pos just past A0, b(2) is C2 and 2 is returned.
    if (pos >= 2 && b(2) == 0xC2 && (c == 0x85 || c == 0xA0)) return 2;
    if (pos >= 3) {
        const unsigned char a = b(3), m = b(2);
        if (a == 0xE1 && m == 0x9A && c == 0x80) return 3;                                        // U+1680
        if (a == 0xE2 && m == 0x80 && ((c >= 0x80 && c <= 0x8A) || c == 0xA8 || c == 0xA9 || c == 0xAF)) return 3;
        if (a == 0xE2 && m == 0x81 && c == 0x9F) return 3;                                          // U+205F
        if (a == 0xE3 && m == 0x80 && c == 0x80) return 3;                                          // U+3000
    }
    return 0;
}

// Steps back one whole white-space character at a time, so nothing but white space may sit between
// the line start and pos.
bool only_space_back_to_line_start(std::string_view s, size_t pos) {
    while (size_t n = ws_before(s, pos)) pos -= n;
    return pos == 0 || s[pos - 1] == '\n';
}

bool only_space_to_line_end(std::string_view s, size_t pos) {
    // decode_next moves pos past one character, so the loop ends at the "\n" or at the end of the
    // text.
    while (pos < s.size() && s[pos] != '\n') {
        if (!text::is_white_space(text::decode_next(s, pos))) return false;
    }
    return true;
}

bool alone_on_line(std::string_view text, size_t at, size_t len) {
    return only_space_back_to_line_start(text, at) && only_space_to_line_end(text, at + len);
}

// Strips trailing "\n"s and white space in any mix; "\n" is handled here because ws_before reports
// 0 for it. Example: "ab \n\n" goes from 5 to 4, then 3, then past the blank to 2.
size_t trimmed_end_size(std::string_view s) {
    size_t end = s.size();
    for (;;) {
        if (end > 0 && s[end - 1] == '\n') {
            --end;
            continue;
        }
        const size_t n = ws_before(s, end);
        if (n == 0) return end;
        end -= n;
    }
}

// Both headings are candidates for either marker style.
constexpr std::array<std::string_view, 2> HEADINGS = {SUMMARY_HEADING, LEGACY_SUMMARY_HEADING};

// One marker style, in one pass: the blocks are taken in order of their start markers, each
// cut from the last heading above it (or its start marker) to its end marker.
std::string remove_style(std::string_view text, std::string_view start, std::string_view end) {
    std::string out;
    // Unused headings from earlier segments stay on this stack, so a cut starts at the last unused
    // one wherever it lies.
    std::vector<size_t> headings;  // line-alone headings kept in `out`, ascending
    size_t cur = 0;
    for (;;) {
        const size_t s = find_marker_line(text, start, cur);
        if (s == std::string_view::npos) break;
        // Without an end marker the loop stops and the rest of the text is kept.
        const size_t e = find_marker_line(text, end, s);
        if (e == std::string_view::npos) break;

        std::vector<size_t> found;
        const std::string_view before = text.substr(0, s);  // the marker's line is all space before it
        for (std::string_view h : HEADINGS) {
            for (size_t at = find_marker_line(before, h, cur); at != std::string_view::npos;
                 at = find_marker_line(before, h, at + 1)) {
                // The segment [cur, s) is appended at out.size(), so this turns a text offset into
                // an offset in out.
                found.push_back(out.size() + (at - cur));
            }
        }
        std::sort(found.begin(), found.end());
        headings.insert(headings.end(), found.begin(), found.end());
        out.append(text.substr(cur, s - cur));
        if (!headings.empty()) {
            out.resize(headings.back());
            headings.pop_back();
        }
        // Trailing space is trimmed so that the join below leaves exactly one blank line.
        out.resize(trimmed_end_size(out));

        cur = e + end.size();
        // Skips the end marker and any white space after it.
        cur = text.size() - text::trim_start(text.substr(cur)).size();
        // Nothing is added when out is empty, so a block at the very start leaves no blank lines
        // in front.
        if (!out.empty()) out += "\n\n";
    }
    out.append(text.substr(cur));
    return std::string(text::trim(out));
}

}  // namespace

size_t find_marker_line(std::string_view text, std::string_view marker, size_t from) {
    // An empty marker would match at every position, so it finds nothing.
    if (marker.empty()) return std::string_view::npos;
    for (size_t at = text.find(marker, from); at != std::string_view::npos; at = text.find(marker, at + 1)) {
        if (alone_on_line(text, at, marker.size())) return at;
    }
    return std::string_view::npos;
}

bool has_summary_markers(std::string_view text) {
    const auto has = [&](std::string_view m) { return find_marker_line(text, m) != std::string_view::npos; };
    // Each marker is searched for from the start on its own, so a start marker of one style with
    // an end marker of the other gives false.
    return (has(SUMMARY_START_MARKER) && has(SUMMARY_END_MARKER)) ||
           (has(LEGACY_SUMMARY_START_MARKER) && has(LEGACY_SUMMARY_END_MARKER));
}

std::optional<size_t> last_heading_before(std::string_view text, size_t pos, std::string_view heading) {
    if (heading.empty() || pos < heading.size() || pos > text.size()) return std::nullopt;
    // rfind from pos - heading.size() makes the match end at or before pos; the pos check above
    // keeps that subtraction from underflowing.
    size_t at = text.rfind(heading, pos - heading.size());
    while (at != std::string_view::npos) {
        if (alone_on_line(text, at, heading.size())) return at;
        // Stops here because at - 1 would wrap around.
        if (at == 0) break;
        at = text.rfind(heading, at - 1);
    }
    return std::nullopt;
}

std::string remove_summary_blocks(std::string_view text) {
    const std::string first = remove_style(text, SUMMARY_START_MARKER, SUMMARY_END_MARKER);
    return remove_style(first, LEGACY_SUMMARY_START_MARKER, LEGACY_SUMMARY_END_MARKER);
}

}  // namespace fennick
