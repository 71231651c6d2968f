/*
 * Exercises process_record_with_ai against a local chat test server. A job's prompt is rendered
 * from the record and sent, and the answer replaces the record's processor marker in the day's
 * note file, under a heading. Each failure case here (HTTP error, unsupported provider, oversized
 * answer or prompt, missing note) is reported as one line on standard error and leaves the note
 * unchanged. The last test runs calls that hang on the server alongside captures on the same
 * blocking pool.
 */
#include "ai/record_task.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "chat_test_server/chat_test_server.hpp"
#include "note_records.hpp"
#include "runtime/runtime.hpp"
#include "storage/note_files.hpp"
#include "test_support.hpp"

using namespace fennick;
using fennick::testing::chat_reply;
using fennick::testing::ChatTestServer;
using fennick::testing::read_file;
using fennick::testing::record_of;
using fennick::testing::ReportedLines;
using fennick::testing::TempDir;
using namespace std::chrono_literals;

namespace {

// A distinctive key, so that the 401 test can check that the error line does not contain it.
constexpr const char* KEY = "sk-record-task-secret";
constexpr const char* DATE = "2024-05-01";

// A fixed template that renders the date, time and content, so request bodies can be compared
// exactly; the provider parameter allows an unsupported one.
AiJob job_of(std::string provider = "deepseek") {
    AiJob job;
    job.template_ = PromptTemplate{"thought_card", "思想卡片", std::nullopt, "日期：{{date}} {{time}}\n{{content}}"};
    job.api_key = KEY;
    job.model_provider = std::move(provider);
    job.model = "deepseek-v4-flash";
    job.output_heading = "思想卡片";
    return job;
}

ChatOptions local(const ChatTestServer& server) { return server.options(); }

// Runs the task synchronously and returns the lines ReportedLines captured while it ran.
std::string run_task(AiJob job, NoteRecord record, const TempDir& dir, std::string id, ChatOptions options) {
    ReportedLines reported;
    process_record_with_ai(std::move(job), std::move(record), DATE, dir.path.string(), std::move(id),
                           std::move(options));
    return reported.take();
}

// Builds a distinct id for each i, zero-padded to twelve digits, so that marker ids do not collide
// within one note.
std::string id_of(int i) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "00000000-0000-4000-8000-%012d", i);
    return buf;
}

}  // namespace

// The decoded answer goes in exactly where the marker was, under a bold heading from
// output_heading, with the next record directly after it. The one request carries the model and
// the rendered prompt.
TEST(RecordTask, AnswerReplacesTheMarker) {
    TempDir dir;
    ChatTestServer server;
    server.answer(200, chat_reply("\"| 列 |\\n| --- |\\n\""));
    ASSERT_TRUE(append_record_with_marker(dir.path.string(), DATE, record_of("第一"), id_of(1)).ok());
    ASSERT_TRUE(append_record(dir.path.string(), DATE, record_of("之后")).ok());
    std::string err = run_task(job_of(), record_of("第一"), dir, id_of(1), local(server));
    EXPECT_EQ(err, "");
    EXPECT_EQ(read_file(dir / "2024-05-01.md"),
              "- 09:30 第一\n**处理方式：思想卡片**\n\n| 列 |\n| --- |\n- 09:30 之后\n");
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].body, chat_request_body("deepseek-v4-flash", "日期：2024-05-01 09:30\n第一"));
}

// The error names the HTTP status and the url but not the key. An unsupported provider fails
// before any request is made, so the request count stays at one.
TEST(RecordTask, FailuresGoToStandardErrorAndKeepTheMarker) {
    TempDir dir;
    ChatTestServer server;
    ASSERT_TRUE(append_record_with_marker(dir.path.string(), DATE, record_of("x"), id_of(2)).ok());
    const std::string before = read_file(dir / "2024-05-01.md");

    server.answer(401, "{}");
    std::string err = run_task(job_of(), record_of("x"), dir, id_of(2), local(server));
    EXPECT_EQ(err,
              "failed to process record with AI: DeepSeek request failed: HTTP status client error (401) for url (" +
                  server.url() + ")\n");
    EXPECT_EQ(err.find(KEY), std::string::npos);
    EXPECT_EQ(read_file(dir / "2024-05-01.md"), before);

    err = run_task(job_of("openai"), record_of("x"), dir, id_of(2), local(server));
    EXPECT_EQ(err, "failed to process record with AI: unsupported AI provider: openai\n");
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(read_file(dir / "2024-05-01.md"), before);
}

// An answer one byte over MAX_ANSWER_BYTES is rejected while the response is parsed, and nothing
// is written.
TEST(RecordTask, AnswerPastItsBoundWritesNothingAndKeepsTheMarker) {
    TempDir dir;
    ChatTestServer server;
    ASSERT_TRUE(append_record_with_marker(dir.path.string(), DATE, record_of("x"), id_of(3)).ok());
    const std::string before = read_file(dir / "2024-05-01.md");
    server.answer(200, chat_reply("\"" + std::string(MAX_ANSWER_BYTES + 1, 'a') + "\""));
    std::string err = run_task(job_of(), record_of("x"), dir, id_of(3), local(server));
    EXPECT_EQ(err,
              "failed to process record with AI: failed to parse DeepSeek response: the message content is "
              "larger than 256 KiB\n");
    EXPECT_EQ(read_file(dir / "2024-05-01.md"), before);
}

TEST(RecordTask, RecordPastThePromptBoundIsNotSentAndKeepsTheMarker) {
    TempDir dir;
    ChatTestServer server;
    const std::string huge(MAX_PROMPT_BYTES, 'x');
    ASSERT_TRUE(append_record_with_marker(dir.path.string(), DATE, record_of(huge), id_of(4)).ok());
    const std::string before = read_file(dir / "2024-05-01.md");
    // The rendered prompt is the 26-byte UTF-8 header line plus MAX_PROMPT_BYTES of content, so it
    // exceeds the bound; it is refused before sending and the rendered byte count is reported.
    const size_t prompt = std::string("日期：2024-05-01 09:30\n").size() + huge.size();
    std::string err = run_task(job_of(), record_of(huge), dir, id_of(4), local(server));
    EXPECT_EQ(err, "failed to process record with AI: the prompt is too large to send: " + std::to_string(prompt) +
                       " bytes, at most 1048576\n");
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(read_file(dir / "2024-05-01.md") == before) << "the note was changed";
}

// When no marker matches the id, the answer is appended at the end of the note; when the note file
// is missing, the failure is reported and no file is created.
TEST(RecordTask, MissingMarkerAppendsAndMissingNoteIsReported) {
    TempDir dir;
    ChatTestServer server;
    server.answer(200, chat_reply("\"答\""));
    ASSERT_TRUE(append_record(dir.path.string(), DATE, record_of("无标记")).ok());
    EXPECT_EQ(run_task(job_of(), record_of("无标记"), dir, id_of(3), local(server)), "");
    EXPECT_EQ(read_file(dir / "2024-05-01.md"), "- 09:30 无标记\n**处理方式：思想卡片**\n\n答\n");

    std::filesystem::remove(dir / "2024-05-01.md");
    std::string err = run_task(job_of(), record_of("x"), dir, id_of(3), local(server));
    // rfind at position 0 checks only the prefix, since the rest of the message names a path.
    EXPECT_EQ(err.rfind("failed to append AI result: failed to read note file ", 0), 0u) << err;
    EXPECT_FALSE(std::filesystem::exists(dir / "2024-05-01.md"));
}

// Twenty calls hang on the service; captures spawned meanwhile are written at once, and every
// answer lands under its own record once the service answers.
TEST(RecordTask, HangingServiceNeverDelaysCaptures) {
    TempDir dir;
    ChatTestServer server;
    server.answer(200, chat_reply("\"答\""));
    // hold keeps requests open until release, so the twenty calls stay in flight.
    server.hold();
    const std::string save_dir = dir.path.string();
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(append_record_with_marker(save_dir, DATE, record_of("待处理" + std::to_string(i)), id_of(i)).ok());
        run_on_blocking_pool([save_dir, i, options = local(server)] {
            process_record_with_ai(job_of(), record_of("待处理" + std::to_string(i)), DATE, save_dir, id_of(i),
                                   options);
        });
        // One at a time: the test server's small listen backlog drops bursts of connections.
        for (int t = 0; t < 500 && server.waiting.load() < i + 1; ++t) std::this_thread::sleep_for(2ms);
    }
    // All twenty calls must be waiting before captures start, or the test would not show captures
    // passing hung calls.
    ASSERT_EQ(server.waiting.load(), 20) << server.requests().size();

    // Each capture is a job of the same pool, as the capture commands are.
    auto capture = [&save_dir](int i) {
        // The promise is shared so that it outlives this lambda if the wait times out and the job
        // runs later.
        auto saved = std::make_shared<std::promise<bool>>();
        run_on_blocking_pool([saved, save_dir, i] {
            saved->set_value(append_record(save_dir, DATE, record_of("捕获" + std::to_string(i))).ok());
        });
        auto written = saved->get_future();
        // Bounded only so that a capture stuck behind the service fails instead of hanging the test.
        return written.wait_for(60s) == std::future_status::ready && written.get();
    };
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(capture(i));
    // Written while every request still hangs on the service.
    EXPECT_EQ(server.waiting.load(), 20);

    // After release every held call can answer; the loop polls until no marker text is left or the
    // attempts run out.
    server.release();
    std::string note;
    for (int i = 0; i < 1000; ++i) {
        note = read_file(dir / "2024-05-01.md");
        // A read can fail while the note is being replaced (Windows): only a note read is done.
        if (!note.empty() && note.find("fennick-processor") == std::string::npos) break;
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(note.find("fennick-processor"), std::string::npos) << note;
    // Each answer must sit directly under its own record's heading, and every capture line must be
    // present.
    for (int i = 0; i < 20; ++i) {
        EXPECT_NE(note.find("- 09:30 待处理" + std::to_string(i) + "\n**处理方式：思想卡片**\n\n答\n"),
                  std::string::npos);
        EXPECT_NE(note.find("- 09:30 捕获" + std::to_string(i) + "\n"), std::string::npos);
    }
}
