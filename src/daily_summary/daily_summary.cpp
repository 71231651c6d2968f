/*
 * Runs one daily summary for a date and writes the result into that date's note.
 * generate_daily_summary checks, in order, that the note exists, that it is not already summarised
 * when asked to skip, that it has records, and that an API key can be found. Only then does it
 * make one blocking chat call. A non-blank answer is handed to write_daily_summary; every earlier
 * return leaves the note untouched.
 */
#include "daily_summary/daily_summary.hpp"

#include <filesystem>

#include "ai/ai_job.hpp"
#include "common/local_time.hpp"
#include "common/text.hpp"
#include "common/utf8_path.hpp"
#include "daily_summary/summary_note.hpp"
#include "note_format/summary_block.hpp"
#include "platform/file_io.hpp"
#include "settings/settings_file.hpp"
#include "storage/note_files.hpp"
#include "storage/note_lock.hpp"

namespace fennick {

Result<void> write_daily_summary(std::string_view save_dir, std::string_view date, std::string_view stamp,
                                 std::string_view answer) {
    // The lock is taken before the read and held through the rewrite. The text composed here is
    // therefore the text on disk now, including anything appended while the chat call ran.
    const std::filesystem::path path = note_path(save_dir, date);
    NoteWriteLock lock(path);
    auto note = read_utf8_file(path);
    if (!note) return std::move(note).error().context("failed to read daily summary target " + path_text(path));
    return rewrite_note(path, compose_summary_note(*note, stamp, answer));
}

// `settings` is taken by value, so the key filled in below lands only in this copy.
Result<SummaryOutcome> generate_daily_summary(AppSettings settings, std::string date, std::tm now, bool skip_if_done,
                                              const ChatOptions& options) {
    const std::filesystem::path path = note_path(settings.save_dir, date);

    // Only a note that does not exist is "no note"; any other failure to look it up is an error.
    auto kind = file_io::path_kind(path);
    if (!kind) return std::move(kind).error().context("failed to look up daily summary source " + path_text(path));
    if (*kind == file_io::PathKind::missing) return outcome(SummaryOutcomeKind::NoNoteFile);

    auto note = read_utf8_file(path);
    if (!note) return std::move(note).error().context("failed to read daily summary source " + path_text(path));

    if (skip_if_done && has_summary_markers(*note)) return outcome(SummaryOutcomeKind::AlreadySummarized);

    std::optional<std::string> prompt = build_summary_prompt(date, *note);
    if (!prompt) return outcome(SummaryOutcomeKind::NoRecords);

    fill_api_key_from_store(settings);  // the one operation of a summary that needs the key
    std::optional<std::string> key = resolve_api_key(settings, api_key_from_environment());
    if (!key) return outcome(SummaryOutcomeKind::MissingApiKey);

    const ChatTarget target{std::string(DEEPSEEK_PROVIDER), settings.ai.model};
    Result<std::string> answer = request_chat_completion(*key, target, *prompt, options);
    if (!answer) return std::move(answer).error();

    // A blank block would be shown as done and would block every later summary of the day.
    if (text::is_blank(clean_summary_answer(*answer))) return Error::make("DeepSeek response was empty");

    // The stamp comes from the `now` passed in, not from when the answer arrived. `date` is still
    // intact here because it is moved into the outcome only afterwards.
    Result<void> written = write_daily_summary(settings.save_dir, date, format_stamp(now), *answer);
    if (!written) return std::move(written).error();
    return done_outcome(std::move(date));
}

}  // namespace fennick
