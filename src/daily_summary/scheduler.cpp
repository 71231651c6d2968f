/*
 * Parses the run-after time and drives the periodic summary attempts. Each attempt takes
 * SUMMARY_RUNNING, reloads settings through the hooks, checks both enable switches and the time of
 * day, then summarises yesterday's note. The guard is released when the attempt returns. The loop
 * calls hooks.now, the attempt and hooks.sleep in that order, so the first attempt runs at once
 * and each wait starts after an attempt ends.
 */
#include "daily_summary/scheduler.hpp"

#include <thread>

#include "ai/chat_options.hpp"
#include "common/diagnostics.hpp"
#include "common/local_time.hpp"
#include "daily_summary/daily_summary.hpp"
#include "daily_summary/summary_running.hpp"
#include "settings/settings_file.hpp"

namespace fennick {

namespace {

// Reads at most two digits into `value` and returns false when none is read. "7" and "07" both
// give 7; "123" stops after "12" with pos at the '3'.
bool two_digits_or_one(std::string_view s, size_t& pos, int& value) {
    size_t start = pos;
    value = 0;
    while (pos < s.size() && pos - start < 2 && s[pos] >= '0' && s[pos] <= '9') value = value * 10 + (s[pos++] - '0');
    return pos > start;
}

}  // namespace

std::optional<int> parse_run_after(std::string_view text) {
    size_t pos = 0;
    int hour = 0;
    int minute = 0;
    // "007:00" fails here because the character after two digits is not ':'.
    if (!two_digits_or_one(text, pos, hour) || pos >= text.size() || text[pos] != ':') return std::nullopt;
    ++pos;
    if (!two_digits_or_one(text, pos, minute) || pos != text.size()) return std::nullopt;
    if (hour > 23 || minute > 59) return std::nullopt;
    return hour * 60 + minute;
}

SchedulerHooks default_scheduler_hooks() {
    SchedulerHooks hooks;
    hooks.now = local_now;
    hooks.load = [] { return load_user_settings(StoredKey::on_demand); };
    hooks.sleep = [](std::chrono::seconds d) { std::this_thread::sleep_for(d); };
    return hooks;
}

std::optional<Result<SummaryOutcome>> run_scheduled_summary_attempt(std::tm now, const SchedulerHooks& hooks) {
    auto running = try_take_summary_running();
    if (!running) return std::nullopt;

    Result<AppSettings> settings = hooks.load();
    if (!settings) return Result<SummaryOutcome>(std::move(settings).error());
    if (!settings->daily_summary.enabled) return Result<SummaryOutcome>(outcome(SummaryOutcomeKind::Disabled));
    if (!settings->ai.enabled) return Result<SummaryOutcome>(outcome(SummaryOutcomeKind::AiDisabled));

    // An unparsable run_after falls back to 10 minutes instead of failing the attempt.
    const int run_after = parse_run_after(settings->daily_summary.run_after).value_or(DEFAULT_RUN_AFTER_MINUTES);
    const int now_seconds = now.tm_hour * 3600 + now.tm_min * 60 + now.tm_sec;
    // With "00:10" the threshold is 600 s. 00:09:59 gives 599 and is NotYetTime; 00:10:00 passes.
    if (now_seconds < run_after * 60) return Result<SummaryOutcome>(outcome(SummaryOutcomeKind::NotYetTime));

    return generate_daily_summary(std::move(*settings), yesterday_date_string(now), now, true, chat_options());
}

void run_daily_summary_scheduler() { run_daily_summary_scheduler_with(default_scheduler_hooks()); }

void run_daily_summary_scheduler_with(const SchedulerHooks& hooks) {
    // With max_attempts unset the loop never ends. An attempt skipped as busy still counts and
    // still sleeps.
    for (int attempts = 0; !hooks.max_attempts || attempts < *hooks.max_attempts; ++attempts) {
        const std::optional<Result<SummaryOutcome>> result = run_scheduled_summary_attempt(hooks.now(), hooks);
        if (result && !result->ok()) report_line("failed to run daily summary: " + result->error().full());
        hooks.sleep(SUMMARY_PERIOD);
    }
}

}  // namespace fennick
