#pragma once
// Lines that only the program itself writes into a note: the summary block markers (both styles)
// and pending-processor markers. Text from outside (an AI answer) must never contain one as a
// line, or it could end a summary block or stand in for another record's marker.
#include <string>
#include <string_view>

namespace fennick {

// The summary block's markers (summary_block.hpp); the comment style is only read, never written.
inline constexpr std::string_view SUMMARY_START_MARKER = "%% fennick-daily-summary:start %%";
inline constexpr std::string_view SUMMARY_END_MARKER = "%% fennick-daily-summary:end %%";
inline constexpr std::string_view LEGACY_SUMMARY_START_MARKER = "<!-- fennick-daily-summary:start -->";
inline constexpr std::string_view LEGACY_SUMMARY_END_MARKER = "<!-- fennick-daily-summary:end -->";

// A pending-processor marker is "<!-- fennick-processor:{record_id} -->" (pending_marker.hpp).
inline constexpr std::string_view PROCESSOR_MARKER_OPEN = "<!-- fennick-processor:";
inline constexpr std::string_view PROCESSOR_MARKER_CLOSE = "-->";

// True when the line, trimmed, is one of those markers.
bool is_program_marker_line(std::string_view line);

// The text without its marker lines; every other line and line break as it was.
std::string drop_program_marker_lines(std::string_view text);

}  // namespace fennick
