#pragma once
// The records of a daily note as the today view shows them: title, tags, body, preview, id and
// attachments, built from the records that note_format/note_records.hpp reads. Pure: what fits
// no rule is skipped.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "note_format/note_records.hpp"

namespace fennick {

struct InboxAttachment {
    std::string obsidian_path;             // as the note names it, relative to save_dir
    std::optional<std::string> file_path;  // an existing image below attachments/, filled by resolve_attachments
};

struct InboxRecord {
    std::string id;  // 16 lower-case hex digits
    std::string time;
    std::string title;
    std::vector<std::string> tags;
    std::string body;
    std::string preview;
    bool is_long = false;
    bool has_attachment = false;
    std::vector<InboxAttachment> attachments;
};

// Last record of the note first.
std::vector<InboxRecord> parse_today_records(std::string_view note_text);

// The records of a note found but not yet built, to be built one at a time: what writes them out
// as it goes never holds the whole list (20 MB for a day of 50,000 records). Refers to the text,
// which must outlive it.
class TodayRecords {
public:
    explicit TodayRecords(std::string_view note_text) : records_(note_text) {}

    size_t size() const { return records_.size(); }
    // Record i of parse_today_records' list: 0 is the last record of the note.
    InboxRecord build(size_t i) const;

private:
    NoteRecords records_;
};

std::vector<std::string> extract_hashtags(std::string_view header_rest);
std::vector<std::string_view> words_without_hashtags(std::string_view header_rest);
std::string strip_embeds(std::string_view text);
std::optional<std::string> title_from_text(std::string_view text);
std::string collapse_whitespace(std::string_view line);

// A record's `id`: SipHash-1-3 (zero key) of the id source and a 0xFF byte, as 16 hex digits. It
// names a record of the today view; the UUID of a pending answer is another thing (record_id in
// note_format/pending_marker.hpp).
std::string inbox_record_id(std::string_view time, std::string_view header_rest, std::string_view body);

}  // namespace fennick
