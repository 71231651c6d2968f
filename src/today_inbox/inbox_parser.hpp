#pragma once
// Reads the records of a daily note back for the today view. Pure: every rule is about lines of
// text, and what fits no rule is skipped. Its other half, the writing of the records, the markers
// and the summary blocks, is storage/ (record_format.hpp first).
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

struct RecordHeader {
    std::string_view time;  // five characters
    std::string_view rest;  // trimmed
};
std::optional<RecordHeader> parse_record_header(std::string_view line);

// The records of a note found but not yet built, to be built one at a time: what writes them out
// as it goes never holds the whole list (20 MB for a day of 50,000 records). Refers to the text,
// which must outlive it.
class TodayRecords {
public:
    explicit TodayRecords(std::string_view note_text);
    TodayRecords(const TodayRecords&) = delete;  // holds views into its own strings
    TodayRecords& operator=(const TodayRecords&) = delete;

    size_t size() const { return raws_.size(); }
    // Record i of parse_today_records' list: 0 is the last record of the note.
    InboxRecord build(size_t i) const;

    struct LineSpan {
        size_t begin = 0, end = 0;
        bool empty() const { return begin == end; }
    };
    struct Raw {
        RecordHeader header;
        LineSpan body;
        LineSpan embed_lines;  // lines of the record that start with an embed
    };

private:
    std::string without_summary_, converted_;
    // The records' lines go in order, so one list of each kind holds them all.
    std::vector<std::string_view> body_lines_, embed_lines_;
    std::vector<Raw> raws_;
};

std::vector<std::string> extract_hashtags(std::string_view header_rest);
std::vector<std::string_view> words_without_hashtags(std::string_view header_rest);
std::string strip_embeds(std::string_view text);
std::optional<std::string> title_from_text(std::string_view text);
std::string collapse_whitespace(std::string_view line);

// SipHash-1-3 (zero key) of the id source and a 0xFF byte, as 16 hex digits.
std::string record_id(std::string_view time, std::string_view header_rest, std::string_view body);

}  // namespace fennick
