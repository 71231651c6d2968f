/*
 * Writes, reads and removes the summary block. Every match goes through find_marker_line, which
 * accepts a marker only on a line holding nothing but white space besides it.
 * remove_summary_blocks_into runs remove_style for the current markers and then for the legacy
 * ones, the second pass reading the first's output, and returns a view into whichever buffer holds
 * the final text, so callers must keep `storage` alive while they use the view.
 */
#include "note_format/summary_block.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "common/text.hpp"
#include "note_format/marker_lines.hpp"

namespace fennick {
namespace {

// The white space before `pos` on its own line: a "\n" ends the scan at the line's start.
size_t ws_before(std::string_view s, size_t pos) {
    // A "\n" just before pos means the line starts there; returning 0 ends the loop in
    // only_space_back_to_line_start.
    if (pos == 0 || s[pos - 1] == '\n') return 0;
    return text::white_space_before(s, pos);
}

bool only_space_back_to_line_start(std::string_view s, size_t pos) {
    while (size_t n = ws_before(s, pos)) pos -= n;
    return pos == 0 || s[pos - 1] == '\n';
}

bool only_space_to_line_end(std::string_view s, size_t pos) {
    while (pos < s.size() && s[pos] != '\n') {
        const size_t n = text::white_space_length(s, pos);
        // Any other byte before the line break means the marker shares its line.
        if (!n) return false;
        pos += n;
    }
    return true;
}

bool alone_on_line(std::string_view text, size_t at, size_t len) {
    return only_space_back_to_line_start(text, at) && only_space_to_line_end(text, at + len);
}

size_t trimmed_end_size(std::string_view s) { return text::trim_end(s).size(); }

constexpr std::array<std::string_view, 2> HEADINGS = {SUMMARY_HEADING, LEGACY_SUMMARY_HEADING};

// One marker style, in one pass: the blocks are taken in order of their start markers, each
// cut from the last heading above it (or its start marker) to its end marker. `result` is a view
// into `text` when all that is left is one piece of it (a block at the top), else into `out`.
// False when the style has no complete block (the text is then left as it is).
bool remove_style(std::string_view text, std::string_view start, std::string_view end, std::string& out,
                  std::string_view& result) {
    // Text between blocks is appended to `out`; headings found in each gap are recorded as offsets
    // into `out`, and each block cuts `out` back to the newest unclaimed heading, so a later block
    // with no heading of its own cuts back to an earlier unclaimed one.
    out.clear();
    bool removed = false;
    std::vector<size_t> headings;  // line-alone headings kept in `out`, ascending
    size_t cur = 0;
    for (;;) {
        const size_t s = find_marker_line(text, start, cur);
        if (s == std::string_view::npos) break;
        // The end marker is searched from the start marker, so an end marker above it never closes
        // the block.
        const size_t e = find_marker_line(text, end, s);
        if (e == std::string_view::npos) break;
        removed = true;

        std::vector<size_t> found;
        const std::string_view before = text.substr(0, s);  // the marker's line is all space before it
        for (std::string_view h : HEADINGS) {
            for (size_t at = find_marker_line(before, h, cur); at != std::string_view::npos;
                 at = find_marker_line(before, h, at + 1)) {
                // The offset where this heading will sit once the gap is appended below.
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
        // Trailing space is trimmed so the "\n\n" join leaves exactly one empty line between the
        // pieces.
        out.resize(trimmed_end_size(out));

        cur = e + end.size();
        // Skips the white space after the end marker, so the next gap starts at its first visible
        // byte.
        cur = text.size() - text::trim_start(text.substr(cur)).size();
        if (!out.empty()) out += "\n\n";
    }
    if (!removed) return false;
    // Nothing visible was kept before the last block, so the result is a view into `text` and no
    // copy is made.
    if (out.empty()) {
        result = text::trim(text.substr(cur));
        return true;
    }
    out.append(text.substr(cur));
    const std::string_view t = text::trim(out);
    // Trims `out` in place: the visible part's offset, then cut the tail and erase the head.
    const size_t lead = static_cast<size_t>(t.data() - out.data());
    out.resize(lead + t.size());
    out.erase(0, lead);
    result = out;
    return true;
}

}  // namespace

std::string clean_summary_answer(std::string_view answer) {
    return std::string(text::trim(drop_program_marker_lines(answer)));
}

std::string format_summary_block(std::string_view stamp, std::string_view answer) {
    std::string out(SUMMARY_HEADING);
    out += "\n\n";
    out += SUMMARY_START_MARKER;
    out += '\n';
    out += SUMMARY_STAMP_PREFIX;
    out += stamp;
    out += "\n\n";
    out += clean_summary_answer(answer);
    out += '\n';
    out += SUMMARY_END_MARKER;
    return out;
}

std::optional<SummaryBlock> read_summary_block(std::string_view note_text) {
    const size_t start = find_marker_line(note_text, SUMMARY_START_MARKER);
    if (start == std::string_view::npos) return std::nullopt;
    const size_t inner_start = start + SUMMARY_START_MARKER.size();
    const size_t end = find_marker_line(note_text, SUMMARY_END_MARKER, inner_start);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view inner = text::trim(note_text.substr(inner_start, end - inner_start));
    // Without a stamp line the stamp is empty and the whole inner text is the answer.
    if (!inner.starts_with(SUMMARY_STAMP_PREFIX)) return SummaryBlock{{}, inner};
    // A one-line inner text gives eol equal to its size, so the answer is empty.
    const size_t eol = std::min(inner.find('\n'), inner.size());
    const std::string_view stamp =
        text::trim(inner.substr(SUMMARY_STAMP_PREFIX.size(), eol - SUMMARY_STAMP_PREFIX.size()));
    return SummaryBlock{stamp, text::trim(inner.substr(eol))};
}

size_t find_marker_line(std::string_view text, std::string_view marker, size_t from) {
    if (marker.empty()) return std::string_view::npos;
    // Retrying from at+1 keeps a marker inside a longer line from hiding a later one that stands
    // alone.
    for (size_t at = text.find(marker, from); at != std::string_view::npos; at = text.find(marker, at + 1)) {
        if (alone_on_line(text, at, marker.size())) return at;
    }
    return std::string_view::npos;
}

bool has_summary_markers(std::string_view text) {
    const auto has = [&](std::string_view m) { return find_marker_line(text, m) != std::string_view::npos; };
    // Each marker is searched on its own, so an end marker above the start marker still counts.
    return (has(SUMMARY_START_MARKER) && has(SUMMARY_END_MARKER)) ||
           (has(LEGACY_SUMMARY_START_MARKER) && has(LEGACY_SUMMARY_END_MARKER));
}

std::optional<size_t> last_heading_before(std::string_view text, size_t pos, std::string_view heading) {
    if (heading.empty() || pos < heading.size() || pos > text.size()) return std::nullopt;
    // Starting at pos - heading.size() ensures the match ends at or before pos; the at == 0 check
    // keeps at - 1 from wrapping around.
    size_t at = text.rfind(heading, pos - heading.size());
    while (at != std::string_view::npos) {
        if (alone_on_line(text, at, heading.size())) return at;
        if (at == 0) break;
        at = text.rfind(heading, at - 1);
    }
    return std::nullopt;
}

std::string_view remove_summary_blocks_into(std::string_view text, std::string& storage) {
    std::string first;
    std::string_view current = text;
    std::string_view result;
    if (remove_style(current, SUMMARY_START_MARKER, SUMMARY_END_MARKER, first, result)) current = result;
    if (remove_style(current, LEGACY_SUMMARY_START_MARKER, LEGACY_SUMMARY_END_MARKER, storage, result)) {
        // The legacy pass built a new text in `storage`, which is already the result.
        if (result.data() == storage.data()) return storage;
        current = result;  // a view into `first` or `text`
    }
    // std::less_equal gives a total order even for pointers into unrelated buffers, where a plain
    // <= is unspecified.
    const std::less_equal<const char*> le;
    if (!first.empty() && le(first.data(), current.data()) && le(current.data(), first.data() + first.size())) {
        const size_t lead = static_cast<size_t>(current.data() - first.data());
        // Moving a short string relocates its bytes, so the view is rebuilt from an offset into
        // `storage`.
        storage = std::move(first);  // offsets, not pointers: a short string moves its bytes
        return std::string_view(storage).substr(lead, current.size());
    }
    // Here `current` views into `text`; when nothing was removed this is just the trimmed input.
    return text::trim(current);
}

std::string remove_summary_blocks(std::string_view text) {
    std::string storage;
    const std::string_view out = remove_summary_blocks_into(text, storage);
    // A view into `storage` means the buffer holds the result, so it is moved out instead of
    // copied.
    if (out.data() == storage.data()) return storage;
    return std::string(out);
}

}  // namespace fennick
