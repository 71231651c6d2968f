#pragma once
// One capture before it is written, and the exact Markdown text of its record.
// The note's text format: written here and in the other files of storage/ (markers, summary
// blocks, legacy records); read back by today_inbox/inbox_parser.hpp; the summary block's own text
// is made by daily_summary/summary_note.hpp.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/source_type.hpp"

namespace fennick {

struct NoteRecord {
    std::string time;  // "%H:%M"
    std::string content;
    std::vector<std::string> tags;
    std::vector<std::string> attachments;  // relative to save_dir, "/" separators
    SourceType source_type = SourceType::text;
};

// The record's text, always ending with "\n".
std::string format_record(const NoteRecord& record);

// Multi-line, longer than 120 characters, or code- or error-like.
bool needs_block_format(std::string_view content);

// At most 24 characters from the first line that yields something.
std::optional<std::string> record_title(std::string_view text);

// Appends normalize_tag(tag) unless it is no tag or already present.
void push_unique_tag(std::vector<std::string>& tags, std::string_view tag);

// Each tag with "#" in front.
std::vector<std::string> format_hashtags(std::vector<std::string> tags);

// Two ASCII digits, ":" and two ASCII digits at the start: a record's time (no range check).
bool starts_with_clock_time(std::string_view s);

// A list item "- " (after any leading white space) whose text begins with a clock time: the
// shape of a record's first line, wider than what any reader of the notes takes for one.
bool reads_as_record_header(std::string_view line);

}  // namespace fennick
