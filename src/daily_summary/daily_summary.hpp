#pragma once
// One daily-summary attempt for one date: read the note, ask the service, write the block on top.
#include <ctime>
#include <string>
#include <string_view>

#include "ai/chat_client.hpp"
#include "common/result.hpp"
#include "daily_summary/summary_outcome.hpp"
#include "settings/settings_records.hpp"

namespace fennick {

// Outcomes NoNoteFile, AlreadySummarized (only with `skip_if_done`), NoRecords, MissingApiKey or
// Done; errors: "failed to look up daily summary source {path}", "failed to read daily summary
// source {path}", the chat client's errors unchanged, "DeepSeek response was empty", and those of
// write_daily_summary. The note changes only in the final rewrite. The caller holds SUMMARY_RUNNING.
// Blocks for the chat-completions call.
Result<SummaryOutcome> generate_daily_summary(AppSettings settings, std::string date, std::tm now, bool skip_if_done,
                                              const ChatOptions& options);

// Under the note lock: re-read the note ("failed to read daily summary target {path}"), compose,
// rewrite atomically ("failed to update note file {path}"). Appends made meanwhile are kept.
Result<void> write_daily_summary(std::string_view save_dir, std::string_view date, std::string_view stamp,
                                 std::string_view answer);

}  // namespace fennick
