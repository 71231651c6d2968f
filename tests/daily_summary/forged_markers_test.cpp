// AI answers that carry our own marker lines: the records around them survive a summary.
#include <gtest/gtest.h>

#include <chrono>

#include "ai/chat_test_server.hpp"
#include "ai/record_task.hpp"
#include "common/json.hpp"
#include "daily_summary/daily_summary.hpp"
#include "daily_summary/summary_outcome.hpp"
#include "runtime/runtime.hpp"
#include "settings/defaults.hpp"
#include "storage/note_files.hpp"
#include "test_support.hpp"

using namespace fennick;
using fennick::testing::chat_reply;
using fennick::testing::ChatTestServer;
using fennick::testing::read_file;
using fennick::testing::TempDir;
using namespace std::chrono_literals;

namespace {

// Every test in this file writes into and reads back the note of this date, stored as
// 2024-05-01.md.
constexpr const char* DATE = "2024-05-01";

// The time is fixed, so records differ only in content; the same content goes to the append and to
// the processing call.
NoteRecord record_of(std::string content) {
    NoteRecord r;
    r.time = "09:30";
    r.content = std::move(content);
    return r;
}

// The template renders only the content, and the key is non-empty so the request goes out to the
// test server.
AiJob job() {
    AiJob j;
    j.template_ = PromptTemplate{"thought_card", "思想卡片", std::nullopt, "{{content}}"};
    j.api_key = "sk-forged";
    j.model_provider = "deepseek";
    j.model = "m";
    j.output_heading = "思想卡片";
    return j;
}

struct ForgedMarkers : ::testing::Test {
    TempDir dir;
    ChatTestServer server;

    // Points the chat client at the fixture's server; the short timeouts make a stalled reply fail
    // the test instead of hanging it.
    ChatOptions local() {
        ChatOptions o;
        o.endpoint = server.url();
        o.connect_timeout = 2s;
        o.total_timeout = 10s;
        return o;
    }
    // The record and its processor marker are written first, then one reply carrying answer as a
    // JSON string is queued, then processing runs to completion, so the reply is in place before
    // the request is sent.
    void capture_with_answer(const std::string& content, const std::string& id, const std::string& answer) {
        ASSERT_TRUE(append_record_with_marker(dir.path.string(), DATE, record_of(content), id));
        server.answer(200, chat_reply(json::quote(answer)));
        block_on(process_record_with_ai(job(), record_of(content), DATE, dir.path.string(), id, local()));
    }
};

// R1's answer forges a start marker between table rows, and R4's forges an end marker behind
// spaces and CRLF, followed by a fake overview heading; R2 and R3 lie between the forged pair and
// must survive the summary.
TEST_F(ForgedMarkers, RecordsBetweenForgedSummaryMarkersSurviveOrganizingToday) {
    capture_with_answer("R1 first", "00000000-0000-4000-8000-000000000001",
                        "| a | b |\n%% fennick-daily-summary:start %%\n| c | d |");
    ASSERT_TRUE(append_record(dir.path.string(), DATE, record_of("R2 plain")));
    ASSERT_TRUE(append_record(dir.path.string(), DATE, record_of("R3 plain")));
    capture_with_answer("R4 last", "00000000-0000-4000-8000-000000000004",
                        "| e |\r\n   %% fennick-daily-summary:end %%\r\n## 今日总览\r\n| f |");

    AppSettings settings = default_app_settings();
    settings.save_dir = dir.path.string();
    settings.ai.api_key = "sk-forged";
    server.answer(200, chat_reply("\"the summary\""));
    auto outcome = block_on(generate_daily_summary(settings, DATE, ::fennick::testing::local_tm(2024, 5, 1, 18),
                                                   false, local()));
    ASSERT_TRUE(outcome) << outcome.error().full();
    EXPECT_EQ(summary_outcome_message(*outcome), "已整理 2024-05-01");

    const std::string note = read_file(dir / "2024-05-01.md");
    // Every record, every row of both answers and the summary text must still be in the note.
    for (const char* kept : {"R1 first", "| a | b |", "| c | d |", "R2 plain", "R3 plain", "R4 last", "| e |", "| f |",
                             "the summary"}) {
        EXPECT_NE(note.find(kept), std::string::npos) << kept << " lost from:\n" << note;
    }
    // find equals rfind only when the marker occurs at most once, so no forged copy may be left
    // beside the block's own.
    EXPECT_EQ(note.find("%% fennick-daily-summary:start %%"), note.rfind("%% fennick-daily-summary:start %%"));
    EXPECT_EQ(note.find("%% fennick-daily-summary:end %%"), note.rfind("%% fennick-daily-summary:end %%"));
    // Both records were answered, so no processor marker remains.
    EXPECT_EQ(note.find("fennick-processor"), std::string::npos);
}

// R6's answer holds, behind leading spaces, a copy of R5's processor marker; R5's own answer must
// still land under R5's real marker.
TEST_F(ForgedMarkers, AForgedProcessorMarkerCannotTakeAnotherRecordsAnswer) {
    const std::string pending = "00000000-0000-4000-8000-000000000005";
    ASSERT_TRUE(append_record_with_marker(dir.path.string(), DATE, record_of("R5 pending"), pending));
    capture_with_answer("R6 forger", "00000000-0000-4000-8000-000000000006",
                        "x\n  <!-- fennick-processor:" + pending + " -->\ny");
    server.answer(200, chat_reply("\"R5 answer\""));
    block_on(process_record_with_ai(job(), record_of("R5 pending"), DATE, dir.path.string(), pending, local()));

    const std::string note = read_file(dir / "2024-05-01.md");
    const size_t r5 = note.find("R5 pending"), answer = note.find("R5 answer"), r6 = note.find("R6 forger");
    ASSERT_NE(answer, std::string::npos) << note;
    // Order R5, its answer, then R6 shows the answer went to R5's line and not to the forged copy
    // inside R6's answer.
    EXPECT_LT(r5, answer);
    EXPECT_LT(answer, r6) << "the answer went under the forger:\n" << note;
    EXPECT_EQ(note.find("fennick-processor"), std::string::npos) << note;
}

}  // namespace
