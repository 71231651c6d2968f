/*
 * Tests the scheduled daily summary: parsing of the run-after time, the order of the switch
 * checks, the process-wide running flag, and the loop that sleeps between attempts. The fixture
 * injects the clock, the settings load and the sleep as hooks, so no test waits in real time. It
 * also points the global chat options at a local test server and resets them when the test ends.
 * An attempt at 2024-05-02 summarises the note of the day before, 2024-05-01.md.
 */
#include "daily_summary/scheduler.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "ai/chat_options.hpp"
#include "chat_test_server/chat_test_server.hpp"
#include "daily_summary/summary_note.hpp"
#include "daily_summary/summary_running.hpp"
#include "settings/defaults.hpp"
#include "storage/note_files.hpp"
#include "test_support.hpp"

using namespace fennick;
using fennick::testing::chat_reply;
using fennick::testing::ChatTestServer;
using fennick::testing::read_file;
using fennick::testing::ReportedLines;
using fennick::testing::TempDir;
using fennick::testing::write_file;
using namespace std::chrono_literals;

namespace {

// Shorthand for a local time; any field not given defaults to zero, so at(2024, 5, 2) is midnight.
std::tm at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return ::fennick::testing::local_tm(y, mo, d, h, mi, s);
}

// loads counts how often the settings were loaded and sleeps records every requested pause in
// place of sleeping, so tests can assert on both.
struct SchedulerFixture : ::testing::Test {
    TempDir dir;
    ChatTestServer server;
    AppSettings settings = default_app_settings();
    int loads = 0;
    std::vector<std::chrono::seconds> sleeps;

    // DEEPSEEK_API_KEY is cleared so the environment cannot change the result, and one "摘要" reply
    // is queued for the first request.
    SchedulerFixture() {
        fennick::testing::unset_env("DEEPSEEK_API_KEY");
        settings.save_dir = dir.path.string();
        settings.ai.api_key = "sk-scheduler";
        server.answer(200, chat_reply("\"摘要\""));
        set_chat_options(server.options());
    }
    // set_chat_options holds state beyond this fixture, so it is reset before the next test can
    // reach a server that no longer exists.
    ~SchedulerFixture() override { set_chat_options({}); }

    // now is fixed at 2024-05-02 00:40 for the loop; load returns the fixture's current settings,
    // so a test can edit them between attempts and each one sees the change.
    SchedulerHooks hooks() {
        SchedulerHooks h;
        h.now = [] { return at(2024, 5, 2, 0, 40); };
        h.load = [this]() -> Result<AppSettings> {
            ++loads;
            return settings;
        };
        h.sleep = [this](std::chrono::seconds d) { sleeps.push_back(d); };
        return h;
    }

    // An empty optional means the attempt was skipped because another summary held the running
    // flag.
    std::optional<Result<SummaryOutcome>> attempt(std::tm now) { return run_scheduled_summary_attempt(now, hooks()); }

    void write_yesterday(const std::string& text) { write_file(dir / "2024-05-01.md", text); }
};

}  // namespace

// Only H:MM or HH:MM with hour 0 to 23 and minute 0 to 59 is accepted, with no spaces and no
// seconds; the value is minutes since midnight, e.g. "8:05" gives 8 * 60 + 5 = 485.
TEST(RunAfter, Parse) {
    struct Case {
        const char* text;
        std::optional<int> minutes;
    };
    const Case cases[] = {
        {"00:10", 10},
        {"08:00", 480},
        {"23:59", 1439},
        {"8:05", 485},
        {"24:00", std::nullopt},
        {"7.30", std::nullopt},
        {"08:00:00", std::nullopt},
        {"08:00 ", std::nullopt},
        {" 08:00", std::nullopt},
        {"", std::nullopt},
        {"08:60", std::nullopt},
        {"080:00", std::nullopt},
        {"08:", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_run_after(c.text), c.minutes) << c.text;
}

// The daily summary switch is checked before the AI switch, and both are checked before the time
// of day.
TEST_F(SchedulerFixture, SwitchesAndTimeOfDay) {
    write_yesterday("- 09:30 a\n");
    settings.daily_summary.enabled = false;
    EXPECT_EQ(attempt(at(2024, 5, 2, 9, 0))->value().kind, SummaryOutcomeKind::Disabled);
    settings.daily_summary.enabled = true;
    settings.ai.enabled = false;
    EXPECT_EQ(attempt(at(2024, 5, 2, 9, 0))->value().kind, SummaryOutcomeKind::AiDisabled);
    settings.ai.enabled = true;

    struct Case {
        const char* run_after;
        std::tm now;
        bool waits;
    };
    // Every case is a moment just before run_after; an unparsable value falls back to 00:10, so
    // 00:09 still waits for it.
    const Case cases[] = {
        {"00:10", at(2024, 5, 2, 0, 5), true},      {"00:10", at(2024, 5, 2, 0, 9, 59), true},
        {"08:00", at(2024, 5, 2, 7, 59, 59), true}, {"23:50", at(2024, 5, 2, 23, 0), true},
        {"24:00", at(2024, 5, 2, 0, 9), true},  // unparsable: 00:10
        {"08:00 ", at(2024, 5, 2, 0, 9), true},     {"", at(2024, 5, 2, 0, 9), true},
    };
    for (const auto& c : cases) {
        settings.daily_summary.run_after = c.run_after;
        EXPECT_EQ(attempt(c.now)->value().kind, SummaryOutcomeKind::NotYetTime) << c.run_after;
    }
    // While waiting, no request reached the server and the note was left byte for byte.
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(read_file(dir / "2024-05-01.md"), "- 09:30 a\n");

    // At run_after exactly, the attempt summarises yesterday.
    settings.daily_summary.run_after = "7.30";
    auto r = attempt(at(2024, 5, 2, 0, 10));
    ASSERT_TRUE(r->ok()) << r->error().full();
    EXPECT_EQ(r->value(), done_outcome("2024-05-01"));
    // The generation time written into the block is the attempt's own now, formatted to the
    // minute.
    EXPECT_NE(read_file(dir / "2024-05-01.md").find("生成时间：2024-05-02 00:10\n"), std::string::npos);
    // Later attempts that day find the block.
    EXPECT_EQ(attempt(at(2024, 5, 2, 0, 40))->value().kind, SummaryOutcomeKind::AlreadySummarized);
    // One request in all: the AlreadySummarized attempt never called the AI.
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_FALSE(SUMMARY_RUNNING.load());
}

TEST_F(SchedulerFixture, SkippedWhileAnotherSummaryRuns) {
    // While the test holds the flag, a second take fails and the attempt returns before loading
    // any settings.
    auto held = try_take_summary_running();
    ASSERT_TRUE(held);
    EXPECT_FALSE(try_take_summary_running());
    EXPECT_FALSE(attempt(at(2024, 5, 2, 9, 0)).has_value());
    EXPECT_EQ(loads, 0);
    EXPECT_TRUE(SUMMARY_RUNNING.load());
}

// The running flag is cleared after a load error, after a load that throws (the exception still
// reaches the caller), and after a request that times out.
TEST_F(SchedulerFixture, FlagIsClearedOnEveryWayOut) {
    // An error, a throwing settings load, and a call that times out.
    SchedulerHooks h = hooks();
    h.load = []() -> Result<AppSettings> { return Error::make("cannot parse /x/settings.json"); };
    auto r = run_scheduled_summary_attempt(at(2024, 5, 2, 9, 0), h);
    ASSERT_TRUE(r && !r->ok());
    EXPECT_FALSE(SUMMARY_RUNNING.load());

    h.load = []() -> Result<AppSettings> { throw std::runtime_error("boom"); };
    EXPECT_THROW(run_scheduled_summary_attempt(at(2024, 5, 2, 9, 0), h), std::runtime_error);
    EXPECT_FALSE(SUMMARY_RUNNING.load());

    write_yesterday("- 09:30 a\n");
    // hold leaves the request unanswered, so the 300 ms total timeout makes the send fail and the
    // note stays unchanged.
    server.hold();
    ChatOptions held = server.options();
    held.total_timeout = 300ms;
    set_chat_options(held);
    h = hooks();
    r = run_scheduled_summary_attempt(at(2024, 5, 2, 9, 0), h);
    ASSERT_TRUE(r && !r->ok());
    EXPECT_EQ(r->error().message(), "failed to send DeepSeek request");
    EXPECT_FALSE(SUMMARY_RUNNING.load());
    EXPECT_EQ(read_file(dir / "2024-05-01.md"), "- 09:30 a\n");
}

// A note just past MAX_PROMPT_BYTES is reported without a request; the size in the message is that
// of the built prompt, not of the note, hence the expected text is computed from
// build_summary_prompt.
TEST_F(SchedulerFixture, DayPastThePromptBoundIsReportedUnsent) {
    std::string text;
    while (text.size() <= MAX_PROMPT_BYTES) text += "- 09:30 a long day of records\n";
    write_yesterday(text);
    SchedulerHooks h = hooks();
    h.max_attempts = 1;
    ReportedLines reported;
    run_daily_summary_scheduler_with(h);
    EXPECT_EQ(reported.take(), "failed to run daily summary: the prompt is too large to send: " +
                                   std::to_string(build_summary_prompt("2024-05-01", text)->size()) +
                                   " bytes, at most 1048576\n");
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(read_file(dir / "2024-05-01.md") == text) << "the note was changed";
}

// With every reply a 500, each of the three attempts prints one error line and then sleeps 1800 s,
// and the API key never shows up in the printed text.
TEST_F(SchedulerFixture, LoopSleepsAfterEveryAttemptAndPrintsOnlyErrors) {
    write_yesterday("- 09:30 a\n");
    server.answer(500, "");
    SchedulerHooks h = hooks();
    h.max_attempts = 3;
    ReportedLines reported;
    run_daily_summary_scheduler_with(h);
    std::string err = reported.take();
    const std::string line =
        "failed to run daily summary: DeepSeek request failed: HTTP status server error (500) for url (" +
        server.url() + ")\n";
    EXPECT_EQ(err, line + line + line);
    EXPECT_EQ(sleeps, std::vector<std::chrono::seconds>(3, std::chrono::seconds(1800)));
    EXPECT_EQ(loads, 3);
    EXPECT_EQ(err.find("sk-scheduler"), std::string::npos);

    // Outcomes are silent, Done included; a skipped attempt still sleeps.
    server.answer(200, chat_reply("\"摘要\""));
    sleeps.clear();
    run_daily_summary_scheduler_with(h);
    EXPECT_EQ(reported.take(), "");
    EXPECT_EQ(sleeps.size(), 3u);
    EXPECT_NE(read_file(dir / "2024-05-01.md").find("摘要"), std::string::npos);

    // With the flag held, every attempt is skipped before loading settings, yet each one still
    // sleeps.
    auto held = try_take_summary_running();
    sleeps.clear();
    loads = 0;
    run_daily_summary_scheduler_with(h);
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(sleeps.size(), 3u);
}
