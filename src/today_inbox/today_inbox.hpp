#pragma once
// The today view: the day's records, newest first, and the summary card.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "common/stop_token.hpp"
#include "today_inbox/inbox_parser.hpp"

namespace fennick {

struct InboxSummary {
    std::string title;  // "今日总览"
    std::string preview;
};

// What the today view receives: the day, its note (none before the first capture), the records
// last first, the card. The reply writes it out as it goes and never holds it whole.
struct TodayInbox {
    std::string date;
    std::optional<std::string> file_path;
    std::vector<InboxRecord> records;
    std::optional<InboxSummary> summary;
};

std::optional<InboxSummary> read_summary_card(std::string_view note_text);

// Fills file_path of attachments that name an existing image file below save_dir/attachments/.
InboxRecord resolve_attachments(InboxRecord record, std::string_view save_dir);

// The largest reply the today view is sent. A page receives a text of at most 536,870,888 UTF-16
// units whole (V8's longest string; one more arrives as an empty text), and a UTF-8 reply never
// decodes to more units than it has bytes; the page then parses and lays out what it received, so
// the bound leaves it half of that.
inline constexpr size_t MAX_TODAY_INBOX_REPLY_BYTES = 256u << 20;

// The reply to get_today_inbox: the settings loaded, the note of the current local date read, and
// its TodayInbox written as compact JSON (keys in declared order, a field without a value as
// null): the records as parse_today_records lists them, each through resolve_attachments and
// written as soon as it is built instead of holding them all first, and read_summary_card's card.
// A reply that would pass `max_bytes` is the error "today note {} is too large to show …", naming
// the note's size, and no more of it is built. Once `stop` is stopped (nobody waits for the reply
// any more) the read ends, with an error, at the next record.
Result<std::string> today_inbox_reply(StopToken stop = {});
// The same for the note of `date` in `save_dir` (what today_inbox_reply does after the settings).
Result<std::string> today_inbox_reply_for(std::string_view save_dir, std::string_view date,
                                          size_t max_bytes = MAX_TODAY_INBOX_REPLY_BYTES, StopToken stop = {});

// The current local date as "%Y-%m-%d".
std::string local_date_today();

}  // namespace fennick
