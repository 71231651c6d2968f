/*
 * Tests the daily summary against a local chat test server. generate_daily_summary reads one day's
 * note, builds a prompt, asks the service, and writes a marked block under a heading above the
 * records. The fixture points the settings at a temporary save folder with its own key and model,
 * and it clears the environment key. The cases cover outcomes that leave the note untouched,
 * service and read errors, the prompt size bound, front matter, a rewrite racing concurrent
 * appends, and AI answers carrying forged marker lines.
 */
#include "daily_summary/daily_summary.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

#include "ai/record_task.hpp"
#include "chat_test_server/chat_test_server.hpp"
#include "common/json.hpp"
#include "daily_summary/summary_note.hpp"
#include "note_records.hpp"
#include "settings/defaults.hpp"
#include "storage/note_files.hpp"
#include "symlinks/symlinks.hpp"
#include "test_support.hpp"

using namespace fennick;
using fennick::testing::chat_reply;
using fennick::testing::ChatTestServer;
using fennick::testing::read_file;
using fennick::testing::record_of;
using fennick::testing::TempDir;
using fennick::testing::write_file;
using namespace std::chrono_literals;

namespace {

// These are the marker lines expected around a written block; the other marker style appears only
// in cases below that test matching.
const std::string START = "%% fennick-daily-summary:start %%";
const std::string END = "%% fennick-daily-summary:end %%";
constexpr const char* DATE = "2024-05-01";

std::tm at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return ::fennick::testing::local_tm(y, mo, d, h, mi, s);
}

struct SummaryFixture : ::testing::Test {
    TempDir dir;
    ChatTestServer server;
    AppSettings settings = default_app_settings();
    std::filesystem::path note = dir / "2024-05-01.md";

    SummaryFixture() {
        // The environment key is cleared so it cannot stand in for the settings' key;
        // MissingKeyNeverCallsTheService sets it explicitly when needed.
        fennick::testing::unset_env("DEEPSEEK_API_KEY");
        settings.save_dir = dir.path.string();
        settings.ai.api_key = "sk-summary";
        settings.ai.model = "m1";
    }

    ChatOptions local() { return server.options(); }

    // By default a run may skip an already summarised day and takes 00:40 on the next day as now,
    // which is the stamp the expected blocks carry.
    Result<SummaryOutcome> run(bool skip_if_done = true, std::tm now = at(2024, 5, 2, 0, 40)) {
        return generate_daily_summary(settings, DATE, now, skip_if_done, local());
    }
};

// A record job with its own key and model, used to put AI answers into the note for the
// forged-marker tests.
AiJob record_job() {
    AiJob job;
    job.template_ = PromptTemplate{"thought_card", "思想卡片", std::nullopt, "{{content}}"};
    job.api_key = "sk-forged";
    job.model_provider = "deepseek";
    job.model = "m";
    job.output_heading = "思想卡片";
    return job;
}

// A record with an AI job whose answer the service gives as `answer`.
void capture_with_answer(SummaryFixture& f, const std::string& content, const std::string& id,
                         const std::string& answer) {
    // Appends the record with a processor marker under id, queues the answer on the server, then
    // runs the record task for that record.
    ASSERT_TRUE(append_record_with_marker(f.settings.save_dir, DATE, record_of(content), id));
    f.server.answer(200, chat_reply(json::quote(answer)));
    process_record_with_ai(record_job(), record_of(content), DATE, f.settings.save_dir, id, f.local());
}

}  // namespace

TEST_F(SummaryFixture, DoneWritesTheBlockAndCarriesTheDate) {
    ASSERT_TRUE(append_record(settings.save_dir, DATE, record_of("hello")).ok());
    // The answer's leading and trailing blank lines do not reach the note, as the expected block
    // shows.
    server.answer(200, chat_reply("\"\\n\\n| 维度 | 内容 |\\n\\n\""));
    auto r = run();
    ASSERT_TRUE(r.ok()) << r.error().full();
    EXPECT_EQ(*r, done_outcome(DATE));
    EXPECT_EQ(summary_outcome_message(*r), "已整理 2024-05-01");
    // The block goes above the existing record in this order: heading, start marker, generation
    // time taken from now, the answer, end marker, a blank line, then the records.
    EXPECT_EQ(read_file(note), "## 今日总览\n\n" + START + "\n生成时间：2024-05-02 00:40\n\n| 维度 | 内容 |\n" + END +
                                   "\n\n- 09:30 hello\n");
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].authorization, "Bearer sk-summary");
    EXPECT_NE(seen[0].body.find("\"model\":\"m1\""), std::string::npos);
    // The body is JSON, so the newline between the label and the record appears escaped.
    EXPECT_NE(seen[0].body.find("原始记录：\\n- 09:30 hello\""), std::string::npos) << seen[0].body;
}

TEST_F(SummaryFixture, OutcomesThatLeaveTheNoteAlone) {
    // No note: nothing created.
    auto r = run();
    // Without a note file the run reports NoNoteFile and creates nothing.
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->kind, SummaryOutcomeKind::NoNoteFile);
    EXPECT_FALSE(std::filesystem::exists(note));

    struct Case {
        std::string text;
        bool skip;
        SummaryOutcomeKind kind;
    };
    // A note holding only a block has no records, even with skipping off. A start and end marker
    // in either order, or in the HTML-comment style, count as already summarised when skipping. An
    // empty note has no records.
    const Case cases[] = {
        {"## 今日总览\n\n" + START + "\n生成时间：x\n\n旧\n" + END + "\n", false, SummaryOutcomeKind::NoRecords},
        {"- 09:30 a\n" + START + "\n" + END + "\n", true, SummaryOutcomeKind::AlreadySummarized},
        {"- 09:30 a\n" + END + "\n" + START + "\n", true, SummaryOutcomeKind::AlreadySummarized},
        {"<!-- fennick-daily-summary:start -->\n<!-- fennick-daily-summary:end -->\n- 09:30 a\n", true,
         SummaryOutcomeKind::AlreadySummarized},
        {"", true, SummaryOutcomeKind::NoRecords},
    };
    for (const auto& c : cases) {
        write_file(note, c.text);
        auto out = run(c.skip);
        ASSERT_TRUE(out.ok()) << out.error().full();
        EXPECT_EQ(out->kind, c.kind) << c.text;
        EXPECT_EQ(read_file(note), c.text);
    }
    // None of these outcomes reaches the service.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(SummaryFixture, MissingKeyNeverCallsTheService) {
    // A start marker of one style with the end of the other is no block: the run goes on.
    write_file(note, "- 09:30 a\n" + START + "\n<!-- fennick-daily-summary:end -->\n");
    // A key of only spaces counts as missing.
    settings.ai.api_key = "  ";
    auto r = run();
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->kind, SummaryOutcomeKind::MissingApiKey);
    EXPECT_EQ(summary_outcome_message(*r), "缺少 DeepSeek API Key，无法整理");
    EXPECT_TRUE(server.requests().empty());

    // The environment's key is used when the settings have none.
    fennick::testing::set_env("DEEPSEEK_API_KEY", " sk-env ");
    server.answer(200, chat_reply("\"ok\""));
    r = run();
    fennick::testing::unset_env("DEEPSEEK_API_KEY");
    ASSERT_TRUE(r.ok()) << r.error().full();
    EXPECT_EQ(server.requests().at(0).authorization, "Bearer sk-env");
}

TEST_F(SummaryFixture, ErrorsLeaveTheNoteUnchanged) {
    const std::string text = "- 09:30 a\n";
    write_file(note, text);
    struct Case {
        int status;
        std::string body;
        std::string message;
    };
    // A non-200 status, a body that is not a chat reply, a blank answer, and an answer made only
    // of marker lines all fail with these messages.
    const Case cases[] = {
        {500, "x", "DeepSeek request failed"},
        {200, "nope", "failed to parse DeepSeek response"},
        {200, chat_reply("\" \\n\\t \""), "DeepSeek response was empty"},
        {200, chat_reply("\"" + END + "\\n" + START + "\""), "DeepSeek response was empty"},
    };
    for (const auto& c : cases) {
        server.answer(c.status, c.body);
        auto r = run();
        ASSERT_FALSE(r.ok()) << c.body;
        EXPECT_EQ(r.error().message(), c.message);
        EXPECT_EQ(read_file(note), text);
    }
    // A blank answer wrote nothing, so the day can still be summarised.
    server.answer(200, chat_reply("\"好\""));
    auto r = run();
    ASSERT_TRUE(r.ok()) << r.error().full();
    EXPECT_EQ(r->kind, SummaryOutcomeKind::Done);
}

// A day too large for one request is refused before anything is sent; the note stays as it was.
TEST_F(SummaryFixture, NotePastThePromptBoundIsNotSent) {
    std::string text;
    while (text.size() <= MAX_PROMPT_BYTES) text += "- 09:30 一条很长的记录 with some words\n";
    write_file(note, text);
    const size_t prompt = build_summary_prompt(DATE, text)->size();
    auto r = run(false);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().full(),
              "the prompt is too large to send: " + std::to_string(prompt) + " bytes, at most 1048576");
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(read_file(note) == text) << "the note was changed";
}

TEST_F(SummaryFixture, UnreadableNotesAreErrorsNotMissingNotes) {
    // A directory where the note should be exists but cannot be read, so it counts as a read error
    // rather than NoNoteFile.
    std::filesystem::create_directories(note);
    auto r = run();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "failed to read daily summary source " + note.string());
    std::filesystem::remove(note);

    // Content the reader rejects gives the same read error.
    write_file(note, "- 09:30 \xff\xfe\n");
    r = run();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "failed to read daily summary source " + note.string());
    std::filesystem::remove(note);

    // A lookup that fails for another reason than absence (here a symbolic-link loop).
    FENNICK_SYMLINK_OR_SKIP(note, note);
    // The lookup fails on the self-referencing link, and the error wraps the underlying cause,
    // which gives a chain of two entries.
    r = run();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "failed to look up daily summary source " + note.string());
    EXPECT_EQ(r.error().chain.size(), 2u);
}

TEST_F(SummaryFixture, FrontMatterAndOldRecordsInTheFile) {
    // Front matter stays first and the block goes right after it, while the old-style record lines
    // below come back reformatted, as the expected text shows.
    write_file(note, "---\ntitle: 日记\n---\n- 09:30 #x 草稿\n原文：\n> 研究\n");
    server.answer(200, chat_reply("\"摘要\""));
    auto r = run(false);
    ASSERT_TRUE(r.ok()) << r.error().full();
    EXPECT_EQ(read_file(note), "---\ntitle: 日记\n---\n## 今日总览\n\n" + START +
                                   "\n生成时间：2024-05-02 00:40\n\n摘要\n" + END +
                                   "\n\n- 09:30 #x #科研 **草稿**\n  > 研究\n");
    // Summarised again on demand: still one block, front matter still first.
    server.answer(200, chat_reply("\"再次\""));
    // Running again with skipping off replaces the block in place with the new answer and a new
    // stamp, so the note still holds one block.
    r = run(false, at(2024, 5, 1, 18, 0));
    ASSERT_TRUE(r.ok()) << r.error().full();
    EXPECT_EQ(read_file(note), "---\ntitle: 日记\n---\n## 今日总览\n\n" + START +
                                   "\n生成时间：2024-05-01 18:00\n\n再次\n" + END +
                                   "\n\n- 09:30 #x #科研 **草稿**\n  > 研究\n");
}

TEST_F(SummaryFixture, WriteBackFailureIsReported) {
    write_file(note, "- 09:30 a\n");
    // The note vanishes between the service's answer and the re-read.
    auto w = write_daily_summary(settings.save_dir, "2024-05-09", "s", "a");
    ASSERT_FALSE(w.ok());
    EXPECT_EQ(w.error().message(), "failed to read daily summary target " + (dir / "2024-05-09.md").string());
}

// Appends race the summary's rewrite: the service is held while captures go on, then answers in
// the middle of them. Every capture must survive.
TEST_F(SummaryFixture, SummaryRacingTwoHundredAppendsLosesNone) {
    ASSERT_TRUE(append_record(settings.save_dir, DATE, record_of("first")).ok());
    server.answer(200, chat_reply("\"摘要\""));
    // Holding the server keeps the summary's request waiting, so the appends below happen after
    // the summary has read the note but before its write-back.
    server.hold();
    std::future<Result<SummaryOutcome>> summary = std::async(std::launch::async, [this] {
        return generate_daily_summary(settings, DATE, at(2024, 5, 2, 1, 0), true, local());
    });
    // Polls for up to about a second until the summary's request has reached the server.
    for (int i = 0; i < 500 && server.waiting.load() < 1; ++i) std::this_thread::sleep_for(2ms);
    ASSERT_EQ(server.waiting.load(), 1);

    std::vector<std::thread> writers;
    std::atomic<int> failures{0};
    // Eight writers of 25 records each produce r0 to r199. Writer 0 releases the server on its
    // sixth record, so the answer arrives while the appends are still running.
    for (int t = 0; t < 8; ++t) {
        writers.emplace_back([this, t, &failures] {
            for (int i = 0; i < 25; ++i) {
                if (t == 0 && i == 5) server.release();
                const std::string name = std::string("r").append(std::to_string(t * 25 + i));
                if (!append_record(settings.save_dir, DATE, record_of(name)).ok()) ++failures;
            }
        });
    }
    for (auto& w : writers) w.join();
    auto r = summary.get();
    ASSERT_TRUE(r.ok()) << r.error().full();
    EXPECT_EQ(failures.load(), 0);

    std::string text = read_file(note);
    // The block must come first, and each record line must appear exactly once: none lost to the
    // rewrite and none written twice.
    EXPECT_TRUE(text.rfind("## 今日总览\n\n" + START, 0) == 0) << text.substr(0, 200);
    for (int i = 0; i < 200; ++i) {
        const std::string line = "\n- 09:30 r" + std::to_string(i) + "\n";
        size_t at = text.find(line);
        ASSERT_NE(at, std::string::npos) << "lost r" << i;
        EXPECT_EQ(text.find(line, at + 1), std::string::npos) << "twice r" << i;
    }
    EXPECT_NE(text.find("- 09:30 first\n"), std::string::npos);
}

// AI answers that carry our own marker lines: the records around them survive a summary.
TEST_F(SummaryFixture, RecordsBetweenForgedSummaryMarkersSurviveOrganizingToday) {
    // The first answer carries a start marker line. The last carries an end marker with CR LF and
    // leading spaces, plus a copy of the heading. Together they bracket the two plain records
    // between them.
    capture_with_answer(*this, "R1 first", "00000000-0000-4000-8000-000000000001",
                        "| a | b |\n%% fennick-daily-summary:start %%\n| c | d |");
    ASSERT_TRUE(append_record(settings.save_dir, DATE, record_of("R2 plain")));
    ASSERT_TRUE(append_record(settings.save_dir, DATE, record_of("R3 plain")));
    capture_with_answer(*this, "R4 last", "00000000-0000-4000-8000-000000000004",
                        "| e |\r\n   %% fennick-daily-summary:end %%\r\n## 今日总览\r\n| f |");

    server.answer(200, chat_reply("\"the summary\""));
    auto outcome = run(false);
    ASSERT_TRUE(outcome) << outcome.error().full();
    EXPECT_EQ(summary_outcome_message(*outcome), "已整理 2024-05-01");

    const std::string text = read_file(note);
    for (const char* kept :
         {"R1 first", "| a | b |", "| c | d |", "R2 plain", "R3 plain", "R4 last", "| e |", "| f |", "the summary"}) {
        EXPECT_NE(text.find(kept), std::string::npos) << kept << " lost from:\n" << text;
    }
    // After the summary each marker appears at most once, and no processor marker is left in the
    // note.
    EXPECT_EQ(text.find("%% fennick-daily-summary:start %%"), text.rfind("%% fennick-daily-summary:start %%"));
    EXPECT_EQ(text.find("%% fennick-daily-summary:end %%"), text.rfind("%% fennick-daily-summary:end %%"));
    EXPECT_EQ(text.find("fennick-processor"), std::string::npos);
}

TEST_F(SummaryFixture, AForgedProcessorMarkerCannotTakeAnotherRecordsAnswer) {
    // R5 is captured with a marker, but its answer is not written yet. R6's answer contains a line
    // imitating R5's marker.
    const std::string pending = "00000000-0000-4000-8000-000000000005";
    ASSERT_TRUE(append_record_with_marker(settings.save_dir, DATE, record_of("R5 pending"), pending));
    capture_with_answer(*this, "R6 forger", "00000000-0000-4000-8000-000000000006",
                        "x\n  <!-- fennick-processor:" + pending + " -->\ny");
    server.answer(200, chat_reply("\"R5 answer\""));
    process_record_with_ai(record_job(), record_of("R5 pending"), DATE, settings.save_dir, pending, local());

    const std::string text = read_file(note);
    // R5's answer must land between R5 and R6, not at the forged marker inside R6's answer.
    const size_t r5 = text.find("R5 pending"), answer = text.find("R5 answer"), r6 = text.find("R6 forger");
    ASSERT_NE(answer, std::string::npos) << text;
    EXPECT_LT(r5, answer);
    EXPECT_LT(answer, r6) << "the answer went under the forger:\n" << text;
    EXPECT_EQ(text.find("fennick-processor"), std::string::npos) << text;
}
