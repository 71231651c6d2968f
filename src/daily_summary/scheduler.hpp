#pragma once
// The endless daily-summary task: an attempt at once, then one 1800 s after the end of each.
// Each attempt summarises yesterday's note once `run_after` has passed (skip test on). It is one
// job of the blocking pool that never ends: it sleeps on its own thread between attempts.
#include <chrono>
#include <ctime>
#include <functional>
#include <optional>
#include <string_view>

#include "common/result.hpp"
#include "daily_summary/summary_outcome.hpp"
#include "settings/settings_records.hpp"

namespace fennick {

inline constexpr std::chrono::seconds SUMMARY_PERIOD{1800};
inline constexpr int DEFAULT_RUN_AFTER_MINUTES = 10;  // "00:10"

// "%H:%M" with hour 0–23, minute 0–59, the whole text consumed; nullopt otherwise.
std::optional<int> parse_run_after(std::string_view text);

// What the scheduler takes from outside; tests replace the clock, the settings and the sleep so
// nothing waits for real time. The endpoint is chat_options()'s, as for every chat call.
struct SchedulerHooks {
    std::function<std::tm()> now;                     // default: local_now
    std::function<Result<AppSettings>()> load;        // default: load_user_settings
    std::function<void(std::chrono::seconds)> sleep;  // default: std::this_thread::sleep_for
    std::optional<int> max_attempts;                  // tests only: stop after this many attempts
};
SchedulerHooks default_scheduler_hooks();

// One attempt at `now`. Nullopt when skipped because another summary holds SUMMARY_RUNNING;
// otherwise the outcome or the error (SUMMARY_RUNNING is already cleared when it returns).
std::optional<Result<SummaryOutcome>> run_scheduled_summary_attempt(std::tm now, const SchedulerHooks& hooks);

// Run once at start-up as a job of the blocking pool; never returns. Errors print "failed to run
// daily summary: " and the whole chain; outcomes are silent.
void run_daily_summary_scheduler();
void run_daily_summary_scheduler_with(const SchedulerHooks& hooks);

}  // namespace fennick
