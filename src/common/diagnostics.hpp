#pragma once
// Diagnostics: English lines on standard error, one per message, the only way the program writes
// there. A line is written whole, line break included, so lines of two threads never interleave.
#include <functional>
#include <string_view>

namespace fennick {

// Writes `line` and a line break. Line breaks inside `line` become blanks: one message, one line,
// whatever outside text it carries.
void report_line(std::string_view line);

// Tests: while a sink is set, each line (its line break included) goes to it, one call per line,
// instead of to standard error. An empty function puts standard error back.
void set_report_sink(std::function<void(std::string_view)> sink);

}  // namespace fennick
