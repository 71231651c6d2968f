#pragma once
// Diagnostic lines on standard error, whole even when several threads write at once.
#include <string_view>

namespace fennick {

// Writes `line` and a line break as one unit.
void report_line(std::string_view line);

}  // namespace fennick
