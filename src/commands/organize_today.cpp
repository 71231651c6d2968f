/*
 * Runs today's AI summary only when no other run holds the running flag, and reports every outcome
 * both as a notification and as the command's text.
 */
#include "commands/organize_today.hpp"

#include <optional>

#include "ai/chat_options.hpp"
#include "common/local_time.hpp"
#include "daily_summary/daily_summary.hpp"
#include "daily_summary/summary_running.hpp"
#include "notifications/notify.hpp"
#include "settings/settings_file.hpp"

namespace fennick {

namespace {

// The summary run itself, with SUMMARY_RUNNING held by the caller.
Result<SummaryOutcome> summarise_today() {
    FENNICK_TRY_ASSIGN(AppSettings settings, load_user_settings(StoredKey::on_demand));
    if (!settings.ai.enabled) return outcome(SummaryOutcomeKind::AiDisabled);
    const std::tm now = local_now();
    return generate_daily_summary(std::move(settings), format_date(now), now, false, chat_options());
}

}  // namespace

Result<std::string> organize_today_note() {
    // Busy is the result when the flag is already taken; no summary runs then, and Busy is still
    // notified.
    Result<SummaryOutcome> result = outcome(SummaryOutcomeKind::Busy);
    std::optional<SummaryRunningGuard> running = try_take_summary_running();
    if (running) {
        result = summarise_today();
        running.reset();  // cleared before the answer is made and shown
    }

    if (result) {
        const std::string text = summary_outcome_message(*result);
        notify_or_report(text);
        return text;
    }
    // A failure's text has the prefix followed by the whole error chain; the same text is notified
    // and returned as the error.
    const std::string text = std::string(ORGANIZE_FAILED_PREFIX) + result.error().full();
    notify_or_report(text);
    return Error::make(text);
}

}  // namespace fennick
