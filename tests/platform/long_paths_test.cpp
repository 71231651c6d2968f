// A save folder of more than 300 characters with Windows' limit of 260 in place (WithoutLongPaths):
// captures, AI answers, attachments, the today view, the daily summary and the settings file all
// land where they belong. And names with a stream part (":" after the drive), which are refused.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "ai/record_task.hpp"
#include "chat_test_server/chat_test_server.hpp"
#include "common/json.hpp"
#include "common/utf8_path.hpp"
#include "daily_summary/daily_summary.hpp"
#include "long_path_support.hpp"
#include "note_records.hpp"
#include "settings/defaults.hpp"
#include "settings/settings_file.hpp"
#include "storage/attachments.hpp"
#include "storage/note_files.hpp"
#include "test_support.hpp"
#include "today_inbox/today_inbox.hpp"
#include "today_inbox_reply.hpp"

namespace fennick {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ChatTestServer;
using testing::entries;
using testing::long_folder;
using testing::read_verbatim;
using testing::record_of;
using testing::remove_tree;
using testing::TempDir;
using testing::WithoutLongPaths;
using testing::write_verbatim;

// The day of every note here: it gives the note its name 2025-03-01.md and puts the attachments
// under the attachments/2025/03 folders the tests expect.
const std::string DATE = "2025-03-01";
// The same id goes to append_record_with_marker and to process_record_with_ai; the note expects
// the answer right after the record that was appended with it.
const std::string ID = "0b7e6c1a-2f5d-4c3e-9a8b-1d2e3f4a5b6c";

// The chat options of the local test server, so the AI and summary requests reach it and it can
// count them.
ChatOptions local(const ChatTestServer& server) { return server.options(); }

// The temporary folder and the limit in place while the test runs.
struct LongVault : ::testing::Test {
    TempDir tmp;
    // Built from tmp.path, which works only because members start in the order they are declared
    // and tmp comes first.
    std::string save = long_folder(tmp.path);
    // The note that records of DATE land in; append results and today-view paths are compared with
    // it.
    fs::path note = utf8_path(save) / "2025-03-01.md";
    // Put in place last, once the paths are known and before any test body runs, so every file
    // call of the test meets the 260-character check; it is held by a unique_ptr so a test can
    // lift it and put it back.
    std::unique_ptr<WithoutLongPaths> limit = std::make_unique<WithoutLongPaths>();

    // Checks the premise: if the absolute note path were 300 characters or fewer, the tests would
    // pass without ever meeting the limit.
    void SetUp() override { ASSERT_GT(std::filesystem::absolute(note).native().size(), 300u); }
    void TearDown() override {
        // The check is lifted before cleanup, so the removal below and TempDir's destructor, which
        // runs after TearDown, work without it.
        limit.reset();
        // The tree holds paths past 260 characters, which std::filesystem's removal cannot reach,
        // so it is cleared here before TempDir's destructor runs.
        remove_tree(tmp.path);
    }
};

// The limit is real: a plain long path fails in the program's own calls and in the C library's.
TEST_F(LongVault, TheLimitRefusesPlainLongPathsOnly) {
    const fs::path folder = utf8_path(save);
    // The folders are made with the limit lifted, because under it create_directories would be
    // refused on these plain long paths.
    limit.reset();
    std::error_code ec;
    fs::create_directories(folder, ec);
    ASSERT_FALSE(ec) << ec.message();
    ASSERT_TRUE(write_verbatim(note, "x"));
    // A fresh limit starts with no refusals, so refused() below counts only the two calls that
    // follow.
    limit = std::make_unique<WithoutLongPaths>();

    // A direct Windows call with the plain long path, from the program's own module.
    HANDLE h = CreateFileW(note.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    // The code Windows gives for "The filename or extension is too long".
    EXPECT_EQ(GetLastError(), DWORD{ERROR_FILENAME_EXCED_RANGE});
    // This goes through the C++ library's file calls; refused, it reports false with ec set, even
    // though the file is there.
    EXPECT_FALSE(fs::exists(note, ec));
    // One refusal from CreateFileW and one from fs::exists.
    EXPECT_EQ(WithoutLongPaths::refused().size(), 2u);
    // The "\\?\" form passes the check, which shows the file was there all along.
    EXPECT_EQ(read_verbatim(note), "x");
}

TEST_F(LongVault, CapturesAndTheirAnswersLandInTheNote) {
    // append_record returns the note it wrote to, which must be the long note path.
    auto first = append_record(save, DATE, record_of("第一条"));
    ASSERT_TRUE(first.ok()) << first.error().full();
    EXPECT_EQ(*first, note);
    ASSERT_TRUE(append_record_with_marker(save, DATE, record_of("问题"), ID).ok());

    ChatTestServer server;
    const ChatOptions options = local(server);
    // The server's single answer: a chat reply whose content is the JSON string 回答.
    server.answer(200, testing::chat_reply(json::quote("回答")));
    AiJob job;
    job.template_ = PromptTemplate{"thought_card", "思想卡片", std::nullopt, "{{content}}"};
    job.api_key = "sk-test";
    job.model_provider = "deepseek";
    job.model = "m";
    job.output_heading = "思想卡片";
    process_record_with_ai(job, record_of("问题"), DATE, save, ID, options);

    // Both records carry the time 09:30 that record_of gives; the heading and the answer follow
    // the record appended with ID, and no marker text is expected in the note.
    EXPECT_EQ(read_verbatim(note), "- 09:30 第一条\n- 09:30 问题\n**处理方式：思想卡片**\n\n回答\n");
}

TEST_F(LongVault, AttachmentsAreSavedAndShownInTheTodayView) {
    // 2 × 2 pixels of 4 bytes each: 16 bytes, all 0x7f.
    const std::string rgba(2 * 2 * 4, '\x7f');
    auto png = save_png_attachment(save, DATE, "090501", rgba, 2, 2);
    ASSERT_TRUE(png.ok()) << png.error().full();
    // A path relative to the save folder, below year and month folders, named from DATE and the
    // stamp 090501.
    EXPECT_EQ(*png, "attachments/2025/03/2025-03-01-090501.png");
    const std::string png_bytes = read_verbatim(utf8_path(save) / utf8_path(*png));
    // The eight-byte PNG signature shows that the raw pixels were encoded, not stored as they
    // were.
    ASSERT_TRUE(png_bytes.starts_with("\x89PNG\r\n\x1a\n"));

    // The source sits in the short temporary folder, so only the target path is long.
    const fs::path source = tmp.path / "shot.png";
    ASSERT_TRUE(write_verbatim(source, png_bytes));
    auto copy = copy_image_attachment(save, DATE, "090501", source);
    ASSERT_TRUE(copy.ok()) << copy.error().full();
    // The PNG above already has this date and stamp, so the copy gets the suffix -2.
    EXPECT_EQ(*copy, "attachments/2025/03/2025-03-01-090501-2.png");
    EXPECT_EQ(read_verbatim(utf8_path(save) / utf8_path(*copy)), png_bytes);

    ASSERT_TRUE(append_record(save, DATE, NoteRecord{"09:30", "截图", {}, {*png, *copy}, SourceType::image}).ok());
    auto inbox = testing::today_inbox_of(save, DATE);
    ASSERT_TRUE(inbox.ok()) << inbox.error().full();
    // The today view reports the note as the long path written as text.
    EXPECT_EQ(inbox->file_path, path_text(note));
    ASSERT_EQ(inbox->records.size(), 1u);
    const auto& attachments = inbox->records[0].attachments;
    ASSERT_EQ(attachments.size(), 2u);
    for (const auto& a : attachments) {
        // Each attachment's file path is the save folder joined with its relative path;
        // make_preferred turns the "/" into "\\", the form the today view is expected to report.
        fs::path expected = utf8_path(save) / utf8_path(a.obsidian_path);
        EXPECT_EQ(a.file_path, path_text(expected.make_preferred())) << a.obsidian_path;
    }
}

TEST_F(LongVault, TheDailySummaryRewritesTheNote) {
    ASSERT_TRUE(append_record(save, DATE, record_of("研究 计划")).ok());
    // A temporary that a killed rewrite left beside the note.
    const fs::path stale = utf8_path(save) / ".2025-03-01.md.tmp-AbC123";
    // Written through the "\\?\" form, because its path is past the limit that is in force.
    ASSERT_TRUE(write_verbatim(stale, "half"));

    ChatTestServer server;
    const ChatOptions options = local(server);
    server.answer(200, testing::chat_reply(json::quote("### 总览表\n| 维度 | 内容 |")));
    AppSettings settings = default_app_settings();
    settings.save_dir = save;
    settings.ai.api_key = "sk-summary";
    // The day after DATE at 00:40; this is the time the 生成时间 line of the summary shows.
    const std::tm now = testing::local_tm(2025, 3, 2, 0, 40);

    auto done = generate_daily_summary(settings, DATE, now, true, options);
    ASSERT_TRUE(done.ok()) << done.error().full();
    EXPECT_EQ(summary_outcome_message(*done), "已整理 2025-03-01");
    // The summary block goes above the records, between the start and end markers, and the record
    // itself is kept as it was.
    EXPECT_EQ(
        read_verbatim(note),
        "## 今日总览\n\n%% fennick-daily-summary:start %%\n生成时间：2025-03-02 00:40\n\n### 总览表\n| 维度 | 内容 "
        "|\n%% fennick-daily-summary:end %%\n\n- 09:30 研究 计划\n");
    // Only the note is left: the stale temporary is gone, and the rewrite leaves no temporary of
    // its own.
    EXPECT_EQ(entries(utf8_path(save)), std::vector<std::wstring>{L"2025-03-01.md"});

    auto again = generate_daily_summary(settings, DATE, now, true, options);
    ASSERT_TRUE(again.ok()) << again.error().full();
    // The second run finds the summary already in the note.
    EXPECT_EQ(summary_outcome_message(*again), "今天已经整理过");
    // One request in all: the second run did not ask the server again.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(LongVault, TheSettingsFileIsSavedAndLoaded) {
    // The Fennick folder is not made beforehand, so saving must create it below the long save
    // folder.
    const fs::path path = utf8_path(save) / "Fennick" / "settings.json";
    AppSettings settings = default_app_settings();
    settings.save_dir = save;
    ASSERT_TRUE(save_settings_file(path, settings).ok());
    auto loaded = load_settings(path);
    ASSERT_TRUE(loaded.ok()) << loaded.error().full();
    EXPECT_EQ(loaded->save_dir, save);
    // A different, short value, so the second load shows the file was replaced.
    settings.save_dir = "D:\\notes";
    ASSERT_TRUE(save_settings_file(path, settings).ok());  // the replacement of an existing file
    loaded = load_settings(path);
    ASSERT_TRUE(loaded.ok()) << loaded.error().full();
    EXPECT_EQ(loaded->save_dir, "D:\\notes");
}

// A relative save folder is taken from the current folder, "." and ".." parts included.
TEST_F(LongVault, ARelativeSaveFolderIsTakenFromTheCurrentFolder) {
    // The current folder is kept so it can be restored after the relative append.
    wchar_t before[MAX_PATH];
    ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, before), 0u);
    // The short temporary folder becomes the current one, so the relative path below resolves
    // inside it.
    ASSERT_TRUE(SetCurrentDirectoryW(tmp.path.c_str()));
    // The parts are ".", 120 r's, "skipped", ".." and 120 s's; "." and "skipped/.." drop out, so
    // the note ends up past 260 characters below tmp.
    const std::string relative = "./" + std::string(120, 'r') + "/skipped/../" + std::string(120, 's');
    auto appended = append_record(relative, DATE, record_of("相对"));
    // Restored before any ASSERT can end the test, so a failure does not leave the process in a
    // folder that TearDown removes.
    ASSERT_TRUE(SetCurrentDirectoryW(before));
    ASSERT_TRUE(appended.ok()) << appended.error().full();
    // The note sits directly under r… and then s…, with neither "." nor "skipped" in its path.
    EXPECT_EQ(read_verbatim(tmp.path / std::string(120, 'r') / std::string(120, 's') / "2025-03-01.md"),
              "- 09:30 相对\n");
}

// On Windows a ":" after the drive names an alternate data stream: a dropped "a.txt:s.png" is the
// hidden stream s.png of a.txt, not an image file, and no save folder can hold one.
TEST(StreamNames, AnImageSourceWithAStreamPartIsRefused) {
    TempDir tmp;
    const fs::path text = tmp.path / "a.txt";
    testing::write_file(text, "plain text");
    // The same folder as a.txt, with ":s.png" after the file name.
    const fs::path stream = tmp.path / "a.txt:s.png";
    // A stream of a.txt on Windows; a file of that name under wine, which keeps no streams.
    HANDLE h = CreateFileW(stream.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    // The eight PNG signature bytes, so the content alone looks like an image.
    ASSERT_TRUE(WriteFile(h, "\x89PNG\r\n\x1a\n", 8, &n, nullptr));
    CloseHandle(h);

    const std::string save = path_utf8(tmp.path / "vault");
    // The source is refused for its name, whatever its bytes.
    auto copied = copy_image_attachment(save, DATE, "090501", stream);
    ASSERT_FALSE(copied.ok());
    EXPECT_NE(copied.error().full().find("the path names an alternate data stream (a \":\" after the drive)"),
              std::string::npos)
        << copied.error().full();
    // No attachment is left in the folder the copy would have gone to.
    EXPECT_EQ(entries(tmp.path / "vault" / "attachments" / "2025" / "03"), std::vector<std::wstring>{});
}

TEST(StreamNames, ASaveFolderWithAStreamPartIsRefused) {
    TempDir tmp;
    // The stream part sits once on the last part of the save folder and once on a part in the
    // middle.
    for (const std::string& save :
         {path_utf8(tmp.path) + "\\vault:hidden", path_utf8(tmp.path) + "\\vault:hidden\\x"}) {
        // Failures name which of the two save folders they came from.
        SCOPED_TRACE(save);
        auto appended = append_record(save, DATE, record_of("藏起来"));
        ASSERT_FALSE(appended.ok());
        // The outer message names the note path, joined to the save folder with "\\".
        EXPECT_EQ(appended.error().message(), "failed to open note file for append " + save + "\\2025-03-01.md");
        // The stream reason is the last entry of the error's chain.
        EXPECT_EQ(appended.error().chain.back(), "the path names an alternate data stream (a \":\" after the drive)");
        // A 1 × 1 image: 4 bytes of RGBA.
        auto png = save_png_attachment(save, DATE, "090501", std::string(4, '\x7f'), 1, 1);
        ASSERT_FALSE(png.ok());
        EXPECT_EQ(png.error().chain.back(), "the path names an alternate data stream (a \":\" after the drive)");
        // Nothing was created in tmp, neither a vault folder nor a stream of one.
        EXPECT_EQ(entries(tmp.path), std::vector<std::wstring>{});
    }
}

}  // namespace
}  // namespace fennick
