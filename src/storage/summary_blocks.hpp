#pragma once
// Daily-summary blocks in a note. A marker counts only on a line of its own (after trimming), so
// a marker text inside a captured record never starts or ends a block.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace fennick {

inline constexpr std::string_view SUMMARY_START_MARKER = "%% fennick-daily-summary:start %%";
inline constexpr std::string_view SUMMARY_END_MARKER = "%% fennick-daily-summary:end %%";
inline constexpr std::string_view LEGACY_SUMMARY_START_MARKER = "<!-- fennick-daily-summary:start -->";
inline constexpr std::string_view LEGACY_SUMMARY_END_MARKER = "<!-- fennick-daily-summary:end -->";
inline constexpr std::string_view SUMMARY_HEADING = "## 今日总览";
inline constexpr std::string_view LEGACY_SUMMARY_HEADING = "## 昨日汇总";

// Byte position of the first occurrence of `marker` at or after `from` that stands alone on its
// line (the line trimmed equals it), or npos. Looser than the pending-processor marker's finder
// in note_files.cpp, which wants its line byte for byte since the answer replaces those bytes.
size_t find_marker_line(std::string_view text, std::string_view marker, size_t from = 0);

// True when the text holds a start and an end marker line of one style (in any order).
bool has_summary_markers(std::string_view text);

// Start of the last line-alone `heading` that ends at or before `pos`.
std::optional<size_t> last_heading_before(std::string_view text, size_t pos, std::string_view heading);

// The text without summary blocks (and their headings), trimmed.
std::string remove_summary_blocks(std::string_view text);
// The same, as a view into `text` when nothing is removed, else into `storage`.
std::string_view remove_summary_blocks_into(std::string_view text, std::string& storage);

}  // namespace fennick
