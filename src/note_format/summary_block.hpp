#pragma once
// The daily summary's block at the top of a note: its heading, its markers (marker_lines.hpp), the
// stamp line and the answer. Written by the daily summary, read by the today view's card, and
// removed (in both marker styles, with its heading) before a note's records are read. A marker
// counts only on a line of its own (after trimming), so a marker text inside a captured record
// never starts or ends a block.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "note_format/marker_lines.hpp"

namespace fennick {

inline constexpr std::string_view SUMMARY_HEADING = "## 今日总览";
inline constexpr std::string_view LEGACY_SUMMARY_HEADING = "## 昨日汇总";
inline constexpr std::string_view SUMMARY_STAMP_PREFIX = "生成时间：";

// "## 今日总览", an empty line, the start marker, "生成时间：" and the stamp, an empty line, the
// answer without marker lines of ours (so it can never end its block early or pose as a pending
// record) and trimmed, the end marker; no final line break.
std::string format_summary_block(std::string_view stamp, std::string_view answer);

// The answer as the block holds it: lines that are markers of ours left out, then trimmed.
std::string clean_summary_answer(std::string_view answer);

// The first block of the current style: the stamp when the block's text begins with a stamp line,
// and the text after that line, both trimmed; nullopt without a start marker and an end marker
// after it. Views into `note_text`.
struct SummaryBlock {
    std::string_view stamp;
    std::string_view answer;
};
std::optional<SummaryBlock> read_summary_block(std::string_view note_text);

// Byte position of the first occurrence of `marker` at or after `from` that stands alone on its
// line (the line trimmed equals it), or npos. Looser than the pending-processor marker's finder
// (pending_marker.hpp), which wants its line byte for byte since the answer replaces those bytes.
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
