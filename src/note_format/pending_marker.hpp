#pragma once
// The pending-processor marker: the line written under a record whose AI answer is on its way, and
// found again when the answer comes. `record_id` is the random UUID (common/random_uuid.hpp) that
// the capture makes for that one answer; it names nothing else.
#include <cstddef>
#include <string>
#include <string_view>

namespace fennick {

// "  <!-- fennick-processor:{record_id} -->\n"
std::string processor_marker_line(std::string_view record_id);

// Where `marker_line` (processor_marker_line's text) stands in `text`, or npos. Only at the start
// of a line, byte for byte, its indentation and line break included: the answer replaces exactly
// those bytes, so a line an editor changed (a CR added, re-indented) is not ours and the answer
// goes to the end of the note instead. A summary marker (find_marker_line) is looser: a boundary
// that may stand with any white space around it.
size_t find_processor_marker(std::string_view text, std::string_view marker_line);

}  // namespace fennick
