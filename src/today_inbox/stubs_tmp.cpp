// Placeholder bodies; replaced file by file.
#include "today_inbox/today_inbox.hpp"

namespace fennick {
// Each of these returns the same result whatever its input: no records, no header, no tags or
// words, and no title.
std::vector<InboxRecord> parse_today_records(std::string_view) { return {}; }
std::optional<RecordHeader> parse_record_header(std::string_view) { return std::nullopt; }
std::vector<std::string> extract_hashtags(std::string_view) { return {}; }
std::vector<std::string_view> words_without_hashtags(std::string_view) { return {}; }
// Text comes back unchanged here, with no embed removed and no whitespace collapsed.
std::string strip_embeds(std::string_view t) { return std::string(t); }
std::optional<std::string> title_from_text(std::string_view) { return std::nullopt; }
std::string collapse_whitespace(std::string_view t) { return std::string(t); }
// The same sixteen zeros for every input, so every record gets one id.
std::string record_id(std::string_view, std::string_view, std::string_view) { return "0000000000000000"; }
Result<TodayInbox> build_today_inbox() { return fail("todo"); }
// save_dir is ignored: the inbox has the given date, no note path, no records and no summary card.
Result<TodayInbox> build_today_inbox_for(std::string_view, std::string_view date) { return TodayInbox{std::string(date), std::nullopt, {}, std::nullopt}; }
std::optional<InboxSummary> read_summary_card(std::string_view) { return std::nullopt; }
// The record comes back as given, so no attachment gets a file_path.
InboxRecord resolve_attachments(InboxRecord r, std::string_view) { return r; }
std::string today_inbox_to_json(const TodayInbox&) { return "{}"; }
// A fixed date, whatever the clock says.
std::string local_date_today() { return "1970-01-01"; }
}  // namespace fennick
