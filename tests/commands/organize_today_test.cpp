/*
 * Checks how organize_today_note answers in cases that never reach a finished summary: AI switched
 * off, no note yet, no API key, unreadable settings, a summary already running, a note past the
 * prompt bound, and a refused notification. Each test writes settings first, makes the call, and
 * then checks the JSON answer, the notifications the fake records, and, where it matters, the
 * global SUMMARY_RUNNING flag. The flag has to be down after every early answer unless some other
 * holder took it. The size test points the chat endpoint at a local ChatTestServer, so that an
 * empty request list proves nothing was sent.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "chat_test_server/chat_test_server.hpp"
#include "commands/command_harness.hpp"
#include "daily_summary/summary_note.hpp"
#include "daily_summary/summary_running.hpp"

namespace fennick::testing {
namespace {

using ::testing::ElementsAre;

class Organize : public Home {
protected:
    // The settings are written to the settings file before each call, so every call reads them
    // afresh.
    void with_ai(bool enabled) {
        AppSettings s = settings_with_notes();
        s.ai.enabled = enabled;
        s.daily_summary.enabled = false;  // does not matter on demand
        write_settings(s);
    }
};

TEST_F(Organize, AiSwitchedOffIsAnsweredAndNotified) {
    with_ai(false);
    auto r = call("organize_today_note", "{}");
    ASSERT_TRUE(r.answer.ok);
    EXPECT_EQ(r.answer.json, js("AI 已关闭，无法整理"));
    EXPECT_THAT(fake::notifications(), ElementsAre(fake::Notification{"Fennick", "AI 已关闭，无法整理"}));
    // An early answer must not leave the running flag raised.
    EXPECT_FALSE(SUMMARY_RUNNING.load());
}

TEST_F(Organize, NoNoteYetCreatesNothing) {
    with_ai(true);
    auto r = call("organize_today_note", "{}");
    EXPECT_EQ(r.answer.json, js("今天还没有记录文件"));
    // Answering that there is no note must not create the note file as a side effect.
    EXPECT_FALSE(std::filesystem::exists(today_note()));
}

TEST_F(Organize, MissingKeyAfterACapture) {
    with_ai(true);
    // This capture creates today's note so the call gets as far as the key check, and comparing
    // with before shows the refusal left the note untouched.
    ASSERT_TRUE(call("save_text_record", R"({"request":{"content":"x","tags":[],"source_type":"text"}})").answer.ok);
    const std::string before = read_file(today_note());
    auto r = call("organize_today_note", "{}");
    EXPECT_EQ(r.answer.json, js("缺少 DeepSeek API Key，无法整理"));
    EXPECT_EQ(read_file(today_note()), before);
}

TEST_F(Organize, SettingsErrorRejectsNotifiesAndClearsTheFlag) {
    write_file(settings_file(), "[");
    auto r = call("organize_today_note", "{}");
    EXPECT_FALSE(r.answer.ok);
    const std::string text =
        "整理今日文件失败：cannot parse " + settings_file().string() + ": EOF while parsing a value at line 1 column 1";
    EXPECT_EQ(r.answer.json, js(text));
    EXPECT_THAT(fake::notification_bodies(), ElementsAre(text));
    EXPECT_FALSE(SUMMARY_RUNNING.load());
}

TEST_F(Organize, BusyWhileAnotherSummaryRunsLeavesItsFlag) {
    with_ai(true);
    // The optional holds a value only when the flag was taken; resetting it lowers the flag again,
    // as the last check shows.
    auto running = try_take_summary_running();
    ASSERT_TRUE(running.has_value());
    auto r = call("organize_today_note", "{}");
    EXPECT_EQ(r.answer.json, js("整理正在进行中"));
    EXPECT_THAT(fake::notification_bodies(), ElementsAre("整理正在进行中"));
    EXPECT_TRUE(SUMMARY_RUNNING.load());
    running.reset();
    EXPECT_FALSE(SUMMARY_RUNNING.load());
}

// A day too large for one request: nothing is sent, and the answer and notification name the size.
TEST_F(Organize, NotePastThePromptBoundIsRefusedUnsent) {
    // Any request would land on this local server, where requests() records it, instead of going
    // to a real service.
    ChatTestServer service;
    ChatOptions local;
    local.endpoint = service.url();
    set_chat_options(local);
    AppSettings s = settings_with_notes();
    s.ai.enabled = true;
    s.ai.api_key = "sk-organize";
    write_settings(s);
    std::string note;
    while (note.size() <= MAX_PROMPT_BYTES) note += "- 09:30 a record of a long day\n";
    write_file(today_note(), note);

    auto r = call("organize_today_note", "{}");
    ASSERT_TRUE(r.answered);
    EXPECT_FALSE(r.answer.ok);
    // The expected size comes from build_summary_prompt on the same date and note, so it counts
    // whatever the prompt adds around the note; 1048576 is the bound as the message gives it.
    const std::string text = "整理今日文件失败：the prompt is too large to send: " +
                             std::to_string(build_summary_prompt(local_date_today(), note)->size()) +
                             " bytes, at most 1048576";
    EXPECT_EQ(r.answer.json, js(text));
    EXPECT_THAT(fake::notification_bodies(), ElementsAre(text));
    EXPECT_TRUE(service.requests().empty());
    // EXPECT_TRUE on == instead of EXPECT_EQ, so a failure does not print a note of over a
    // megabyte.
    EXPECT_TRUE(read_file(today_note()) == note) << "the note was changed";
}

TEST_F(Organize, RefusedNotificationKeepsTheAnswer) {
    with_ai(false);
    fake::refuse_notifications("no daemon");
    // While it lives, ReportedLines collects reported lines; the refused notification becomes one
    // such line and leaves the answer as it was.
    ReportedLines reported;
    auto r = call("organize_today_note", "{}");
    EXPECT_EQ(reported.take(), "failed to show fennick notification: no daemon\n");
    EXPECT_EQ(r.answer.json, js("AI 已关闭，无法整理"));
}

}  // namespace
}  // namespace fennick::testing
