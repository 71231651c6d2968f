#include "commands/organize_today.hpp"

#include <optional>

#include "commands/notify.hpp"
#include "daily_summary/daily_summary.hpp"
#include "daily_summary/local_time.hpp"
#include "daily_summary/summary_running.hpp"
#include "settings/settings_file.hpp"

namespace fennick {

namespace {

// The summary run itself, with SUMMARY_RUNNING held by the caller.
asio::awaitable<Result<SummaryOutcome>> summarise_today() {
    auto path = settings_path();
    if (!path) co_return path.error();
    auto settings = load_settings(*path, StoredKey::on_demand);
    if (!settings) co_return settings.error();
    if (!settings->ai.enabled) co_return outcome(SummaryOutcomeKind::AiDisabled);
    const std::tm now = local_now();
    std::string date = format_date(now);
    // Arguments as named values, one co_await per statement: g++ 12 destroys temporaries of a
    // co_await expression twice.
    asio::awaitable<Result<SummaryOutcome>> run = generate_daily_summary(std::move(*settings), std::move(date), now, false);
    Result<SummaryOutcome> result = co_await std::move(run);
    co_return result;
}

}  // namespace

asio::awaitable<Result<std::string>> organize_today_note() {
    Result<SummaryOutcome> result = outcome(SummaryOutcomeKind::Busy);
    std::optional<SummaryRunningGuard> running = try_take_summary_running();
    if (running) {
        Result<SummaryOutcome> ran = co_await summarise_today();
        result = std::move(ran);
        running.reset();  // cleared before the answer is made and shown
    }

    if (result) {
        const std::string text = summary_outcome_message(*result);
        notify_or_report(text);
        co_return text;
    }
    const std::string text = std::string(ORGANIZE_FAILED_PREFIX) + result.error().message();
    notify_or_report(text);
    co_return Error::make(text);
}

}  // namespace fennick
