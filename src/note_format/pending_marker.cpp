/*
 * Builds the pending-processor marker line and finds it again, only where it starts a line, so an
 * answer can replace exactly those bytes.
 */
#include "note_format/pending_marker.hpp"

#include "note_format/marker_lines.hpp"

namespace fennick {

std::string processor_marker_line(std::string_view record_id) {
    std::string line = "  ";
    line += PROCESSOR_MARKER_OPEN;
    line += record_id;
    line += ' ';
    line += PROCESSOR_MARKER_CLOSE;
    line += '\n';
    return line;
}

size_t find_processor_marker(std::string_view text, std::string_view marker_line) {
    // A match not preceded by a line break sits mid-line; the search resumes one byte later, so
    // overlapping occurrences are still tried.
    size_t at = text.find(marker_line);
    while (at != std::string_view::npos && at != 0 && text[at - 1] != '\n') at = text.find(marker_line, at + 1);
    return at;
}

}  // namespace fennick
