#pragma once
// A record: one capture before it is written (NoteRecord), the exact Markdown text of it, and the
// rules by which its lines are read back: the first line, the quote lines below it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "note_format/source_type.hpp"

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

// A record's first line: after any leading white space, "- " and the time, then a blank or the
// line's end. The rest is what follows that blank, trimmed.
struct RecordHeader {
    std::string_view time;  // five characters
    std::string_view rest;  // trimmed
};
std::optional<RecordHeader> parse_record_header(std::string_view line);

// The same rule loosened: blanks allowed between "- " and the time, anything right after it. It
// covers every line that a reader could take for a record's first line (parse_record_header's and
// the old form's, legacy_records.hpp), for text from outside that must never read as one.
bool reads_as_record_header(std::string_view line);

// A quote line of a record: after any leading white space, ">" alone (an empty line of text) or
// "> " and the text, unchanged; nullopt for any other line.
std::optional<std::string_view> quote_line_text(std::string_view line);

// Trimmed, every "*" at both ends removed, trimmed again: a title without its bold markers.
std::string_view trim_stars(std::string_view s);

// Appends "  > " and the text, or "  >" when the text is empty (no line break).
void append_quote_line(std::string& out, std::string_view text);

}  // namespace fennick
