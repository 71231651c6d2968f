/*
 * Recognizes the lines only the program writes, the four summary markers and any processor marker,
 * and strips such lines out of a text.
 */
#include "note_format/marker_lines.hpp"

#include <array>

#include "common/text.hpp"

namespace fennick {
namespace {

constexpr std::array<std::string_view, 4> SUMMARY_MARKERS = {SUMMARY_START_MARKER, SUMMARY_END_MARKER,
                                                             LEGACY_SUMMARY_START_MARKER, LEGACY_SUMMARY_END_MARKER};

}  // namespace

bool is_program_marker_line(std::string_view line) {
    const std::string_view t = text::trim(line);
    for (std::string_view m : SUMMARY_MARKERS) {
        if (t == m) return true;
    }
    // Any text between open and close counts as the record id, so "<!-- fennick-processor:-->" is
    // a marker too.
    return t.size() >= PROCESSOR_MARKER_OPEN.size() + PROCESSOR_MARKER_CLOSE.size() &&
           t.starts_with(PROCESSOR_MARKER_OPEN) && t.ends_with(PROCESSOR_MARKER_CLOSE);
}

std::string drop_program_marker_lines(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find('\n', pos);
        const size_t stop = end == std::string_view::npos ? text.size() : end + 1;
        // Each slice carries its own line break, so a dropped line takes its break with it and
        // kept lines stay byte for byte.
        if (!is_program_marker_line(text.substr(pos, stop - pos))) kept.append(text.substr(pos, stop - pos));
        pos = stop;
    }
    return kept;
}

}  // namespace fennick
