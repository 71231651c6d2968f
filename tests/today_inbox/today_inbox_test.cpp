/*
 * Tests the today view on real folders. The note named after the date is read from the save
 * folder, its records are listed newest first with attachment paths resolved inside the vault, and
 * the summary block becomes a card. Most notes are written by the store's own functions,
 * append_record, append_record_with_marker and insert_ai_output, so the reader is checked against
 * what the writer makes; hand-written notes cover edited and broken cases. today_inbox_reply_for
 * gives the JSON reply, which is compared byte for byte with the shared writer's output for the
 * same inbox. The last test goes through the settings file, with fake known folders pointing into
 * a temporary folder.
 */
#include <gtest/gtest.h>

#include "common/json.hpp"
#include "common/text.hpp"
#include "fakes/fake_credential_store.hpp"
#include "fakes/fake_known_folders.hpp"
#include "platform/file_io.hpp"
#include "storage/note_files.hpp"
#include "symlinks/symlinks.hpp"
#include "test_support.hpp"
#include "today_inbox/today_inbox.hpp"
#include "today_inbox_reply.hpp"

namespace fennick {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::today_inbox_from_reply;
using testing::today_inbox_json;
using testing::today_inbox_of;
using testing::write_file;

// Each day's note is "<DATE>.md" in the save folder.
const std::string DATE = "2025-03-01";
// The lines that open and close the summary block in a note.
const std::string START = "%% fennick-daily-summary:start %%";
const std::string END = "%% fennick-daily-summary:end %%";

// Same as the parser test's helper: each piece ends with '\n'.
std::string lines(std::initializer_list<std::string_view> ls) {
    std::string out;
    for (auto l : ls) {
        out += l;
        out += '\n';
    }
    return out;
}

TEST(TodayInbox, MissingNoteOrFolderIsEmpty) {
    TempDir tmp;
    // An existing folder without the note and a folder that does not exist give the same empty
    // reply, not an error.
    for (const std::string& save : {tmp.path.string(), (tmp.path / "nope").string()}) {
        auto inbox = today_inbox_reply_for(save, DATE);
        ASSERT_TRUE(inbox.ok());
        // A missing note gives a null file_path, unlike an empty note, and the keys come in the
        // order date, file_path, records, summary.
        EXPECT_EQ(*inbox, R"({"date":"2025-03-01","file_path":null,"records":[],"summary":null})");
    }
}

TEST(TodayInbox, NoteWrittenByTheStore) {
    TempDir tmp;
    const std::string save = tmp.path.string();
    // The screenshot exists on disk so its attachment can be resolved to a full path.
    write_file(tmp / "attachments" / "2025" / "03" / "2025-03-01-090501.png", "png");
    ASSERT_TRUE(append_record(save, DATE, NoteRecord{"09:05", "买牛奶", {"生活"}, {}, SourceType::clipboard}).ok());
    ASSERT_TRUE(append_record(
                    save, DATE,
                    NoteRecord{"09:06", "", {}, {"attachments/2025/03/2025-03-01-090501.png"}, SourceType::screenshot})
                    .ok());
    // The marker gives this record an id, which later lets an AI answer be placed under it.
    ASSERT_TRUE(append_record_with_marker(save, DATE, NoteRecord{"09:07", "第一行\n第二行", {}, {}, SourceType::text},
                                          "11111111-2222-4333-8444-555555555555")
                    .ok());
    auto inbox = today_inbox_of(save, DATE);
    ASSERT_TRUE(inbox.ok()) << inbox.error().full();
    // Records come newest first: the 09:07 block, then the 09:06 screenshot, then the 09:05 text.
    ASSERT_EQ(inbox->records.size(), 3u);
    const auto& block = inbox->records[0];
    EXPECT_EQ(block.title, "第一行");
    EXPECT_EQ(block.body, "第一行\n第二行");
    const auto& shot = inbox->records[1];
    EXPECT_EQ(shot.title, "图片附件");
    // The screenshot source adds a tag of its own, and the clipboard source adds one after the
    // user's tag.
    EXPECT_EQ(shot.tags, std::vector<std::string>{"截图"});
    ASSERT_EQ(shot.attachments.size(), 1u);
    // The resolved path is the attachment's absolute path in the save folder.
    EXPECT_EQ(shot.attachments[0].file_path, (tmp / "attachments" / "2025" / "03" / "2025-03-01-090501.png").string());
    const auto& text = inbox->records[2];
    EXPECT_EQ(text.tags, (std::vector<std::string>{"生活", "剪贴板"}));
    EXPECT_EQ(inbox->file_path, (tmp / "2025-03-01.md").string());

    const std::string json = today_inbox_reply_for(save, DATE).value();
    // The oldest record closes the records array, followed by a null summary; the key order is
    // fixed.
    const std::string expected_last =
        R"({"id":")" + text.id +
        R"(","time":"09:05","title":"买牛奶","tags":["生活","剪贴板"],"body":"买牛奶","preview":"买牛奶","is_long":false,"has_attachment":false,"attachments":[]}],"summary":null})";
    EXPECT_NE(json.find(expected_last), std::string::npos) << json;
    // rfind from position 0 matches only at the start, so the reply must open with the date and
    // then the note's path.
    EXPECT_EQ(json.rfind(R"({"date":"2025-03-01","file_path":")", 0), 0u);
    EXPECT_NE(json.find(R"("attachments":[{"obsidian_path":"attachments/2025/03/2025-03-01-090501.png","file_path":")"),
              std::string::npos);
}

// Whatever an AI answer holds, the today view lists the records that were captured, and the
// answer's quoted lines stay with the record they answer.
TEST(TodayInbox, AiAnswersAddNoRecords) {
    struct Case {
        const char* name;
        std::string answer;
        std::string body;  // of the answered record
    };
    // Each answer tries to pass for records: headers with times, bare times, indented or
    // tab-separated headers, CRLF line ends and the older form. The body lists what must join the
    // answered record: the answer's quoted lines, the forged records' quotes among them.
    const Case cases[] = {
        {"forged_record", "- 23:59 #伪造 **FORGED-RECORD**\n  > forged body", "forged body"},
        {"two_forged_between_real_lines",
         "> real analysis\n- 23:59 #伪造 **F1**\n  > forged body\n- 23:58 **F2**\n> the rest of the answer",
         "real analysis\nforged body\nthe rest of the answer"},
        {"bare_time", "- 09:30\n> after", "after"},
        {"indented", "\t- 09:30 tab\n    - 09:31 four\n\u3000- 09:32 wide\n> after", "after"},
        {"crlf", "- 09:30 x\r\n> after\r\n", "after"},
        // Old-style records ("原文：" and quotes below a header) are converted before the listing.
        {"old_style_record_with_a_tab", "- 09:30\told\n原文：\n> quoted", "quoted"},
        {"old_style_record_with_two_blanks", "-  09:30 old\n原文：\n> quoted", "quoted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        const std::string save = tmp.path.string();
        // insert_ai_output uses the id given to the marker to find where the answer goes.
        const std::string id = "11111111-2222-4333-8444-555555555555";
        ASSERT_TRUE(
            append_record_with_marker(save, DATE, NoteRecord{"09:05", "answered", {}, {}, SourceType::text}, id));
        ASSERT_TRUE(append_record(save, DATE, NoteRecord{"09:06", "later", {}, {}, SourceType::text}));
        // The answer goes below the 09:05 record, between it and the 09:06 one.
        ASSERT_TRUE(insert_ai_output(save, DATE, id, "思想卡片", c.answer));

        auto inbox = today_inbox_of(save, DATE);
        ASSERT_TRUE(inbox.ok()) << inbox.error().full();
        std::vector<std::string> titles;
        for (const auto& r : inbox->records) titles.push_back(r.title);
        // Titles are compared before the count, so a failure shows which records appeared.
        EXPECT_EQ(titles, (std::vector<std::string>{"later", "answered"}));
        ASSERT_EQ(inbox->records.size(), 2u);
        // The answer's quoted lines end up in the answered record's body, and its time stays that
        // of the capture.
        EXPECT_EQ(inbox->records[1].body, c.body);
        EXPECT_EQ(inbox->records[1].time, "09:05");
    }
}

TEST(TodayInbox, HandEditedCrlfNoteWithSummary) {
    TempDir tmp;
    // A summary block with a heading, a timestamp line, a table and an indented item, then two
    // records.
    std::string note = lines({"## 今日总览", "", START, "生成时间：2025-03-01 23:00", "", "| a | b |", "  - item", END,
                              "", "- 09:30 #想法 hand written", "  > quoted", "- 10:00 second"});
    std::string crlf;
    // Puts a "\r" before every "\n", as an editor saving with CRLF would.
    for (char c : note) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    write_file(tmp / "2025-03-01.md", crlf);
    auto inbox = today_inbox_of(tmp.path.string(), DATE);
    ASSERT_TRUE(inbox.ok());
    ASSERT_TRUE(inbox->summary);
    EXPECT_EQ(inbox->summary->title, "今日总览");
    // The card's title is the heading's text. Its preview leaves out the timestamp and blank lines
    // and keeps the indent of "  - item".
    EXPECT_EQ(inbox->summary->preview, "| a | b |\n  - item");
    ASSERT_EQ(inbox->records.size(), 2u);
    EXPECT_EQ(inbox->records[1].body, "quoted");
    EXPECT_EQ(inbox->records[0].title, "second");
    const std::string json = today_inbox_reply_for(tmp.path.string(), DATE).value();
    // The summary is the reply's last member, with its newline escaped as "\n".
    EXPECT_NE(json.find(R"("summary":{"title":"今日总览","preview":"| a | b |\n  - item"}})"), std::string::npos);
}

TEST(ReadSummaryCard, Table) {
    std::string ten;
    // Ten lines with a blank line after each, to show where the preview stops.
    for (int i = 1; i <= 10; ++i) ten.append("l").append(std::to_string(i)).append("\n\n");
    // A note with no block, or with only the timestamp and blank lines, has no card. Blank lines
    // are dropped and the preview keeps eight lines, so l9 and l10 go, and only the first block
    // counts. An end before the start, a start with no end and the HTML-comment form give no card.
    // Markers count only as lines of their own, not inside a record's header or quote.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"- 09:00 x\n", std::nullopt},
        {lines({START, "生成时间：x", "", "  ", END}), std::nullopt},
        {START + "\n" + ten + END, "l1\nl2\nl3\nl4\nl5\nl6\nl7\nl8"},
        {lines({START, "a", END, START, "b", END}), "a"},
        {lines({END, START, "a"}), std::nullopt},
        {lines({START, "a"}), std::nullopt},
        {lines({"<!-- fennick-daily-summary:start -->", "a", "<!-- fennick-daily-summary:end -->"}), std::nullopt},
        // Marker texts inside records are not markers.
        {lines({"- 09:00 " + START, "- 09:10 x", "  > " + END}), std::nullopt},
    };
    for (const auto& [note, preview] : cases) {
        auto card = read_summary_card(note);
        // Compares the preview only: any card reads as its preview, and no card as nullopt.
        EXPECT_EQ(card ? std::optional<std::string>(card->preview) : std::nullopt, preview) << note;
    }
}

TEST(ResolveAttachments, ThumbnailRuleAndConfinement) {
    TempDir tmp;
    // The save folder is a vault inside the temporary folder, so files can be placed outside it to
    // test confinement.
    const std::string save = (tmp.path / "vault").string();
    const fs::path vault = tmp / "vault";
    write_file(vault / "attachments" / "2024" / "05" / "x.png", "p");
    write_file(vault / "attachments" / "2024" / "05" / "x.PNG", "p");
    write_file(vault / "attachments" / "2024" / "05" / "x.pdf", "p");
    write_file(vault / "Attachments" / "2024" / "05" / "y.png", "p");
    write_file(vault / "images" / "x.png", "p");
    write_file(vault / "secret.png", "p");
    write_file(tmp / "outside.png", "p");
    // A folder named like an image, to show that only files resolve.
    fs::create_directories(vault / "attachments" / "a.png");
    // A link the user made inside attachments/ is followed.
    fs::create_directories(tmp / "pictures");
    write_file(tmp / "pictures" / "z.png", "p");
    // (wine makes no links: there that one case is left out.)
    const bool linked = testing::make_symlink(tmp / "pictures", vault / "attachments" / "linked");

    const std::string abs = (tmp / "outside.png").string();
    // Only paths under the lowercase "attachments/" folder with an image extension, in any case,
    // resolve. Backslashes, "." and doubled slashes are normalised, and a link inside attachments/
    // is followed even though its target lies outside the vault. None of these resolve: a
    // differently cased folder, another extension, another folder, a folder, a trailing "/" or
    // "/.", or a missing file. Nor do a ".." that leaves attachments/, absolute or drive-letter
    // paths, or the empty path.
    const std::pair<std::string, std::optional<fs::path>> cases[] = {
        {"attachments/2024/05/x.png", vault / "attachments/2024/05/x.png"},
        {"attachments/2024/05/x.PNG", vault / "attachments/2024/05/x.PNG"},
        {"attachments\\2024\\05\\x.png", vault / "attachments/2024/05/x.png"},
        {"attachments/2024/./05//x.png", vault / "attachments/2024/05/x.png"},
        {"attachments/linked/z.png", vault / "attachments/linked/z.png"},
        {"Attachments/2024/05/y.png", std::nullopt},
        {"attachments/2024/05/x.pdf", std::nullopt},
        {"images/x.png", std::nullopt},
        {"notes/plan.md", std::nullopt},
        {"attachments/a.png", std::nullopt},
        {"attachments/2024/05/x.png/", std::nullopt},
        {"attachments/2024/05/x.png/.", std::nullopt},
        {"attachments/missing.png", std::nullopt},
        {"attachments/../secret.png", std::nullopt},
        {"attachments/../../outside.png", std::nullopt},
        {"attachments/2024/../../../outside.png", std::nullopt},
        {abs, std::nullopt},
        {"attachments/" + abs, std::nullopt},
        {"C:/attachments/x.png", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [obsidian, expected] : cases) {
        if (!linked && obsidian.find("linked") != std::string::npos) continue;
        InboxRecord r;
        r.attachments.push_back(InboxAttachment{obsidian, std::nullopt});
        // resolve_attachments takes the record by value and returns it with file paths filled in
        // where allowed.
        r = resolve_attachments(std::move(r), save);
        const auto& got = r.attachments[0].file_path;
        if (expected) {
            ASSERT_TRUE(got) << obsidian;
            EXPECT_EQ(fs::path(*got), *expected) << obsidian;
        } else {
            EXPECT_FALSE(got) << obsidian << " -> " << got.value_or("");
        }
        // The path as written in the note is kept, whatever the result.
        EXPECT_EQ(r.attachments[0].obsidian_path, obsidian);
    }
}

TEST(TodayInbox, UnreadableNotesAreErrors) {
    TempDir tmp;
    // The second header holds bytes that are not valid UTF-8, so the whole note is refused rather
    // than only that record.
    write_file(tmp / "2025-03-01.md", "- 09:00 ok\n- 09:01 \xc3\x28\n");
    auto bad = today_inbox_of(tmp.path.string(), DATE);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().message(), "failed to read today note " + (tmp / "2025-03-01.md").string());
    // The chain holds this message and one cause below it.
    EXPECT_EQ(bad.error().chain.size(), 2u);

    // A folder where the note should be is also a read error, with the same message.
    fs::create_directories(tmp / "2025-03-02.md");
    auto folder = today_inbox_of(tmp.path.string(), "2025-03-02");
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.error().message(), "failed to read today note " + (tmp / "2025-03-02.md").string());
}

// A notes folder that cannot be looked into, or that is no folder, is told as such: not as a day
// without records, while every capture of that day fails.
TEST(TodayInbox, UnreadableNotesFolderIsAnErrorNotAnEmptyDay) {
    TempDir tmp;
    const fs::path file = tmp / "file";
    write_file(file, "x\n");
    // A plain file given as the save folder fails with the path of the note inside it and the
    // not-a-folder cause.
    auto not_a_folder = today_inbox_reply_for(file.string(), DATE);
    ASSERT_FALSE(not_a_folder.ok());
    EXPECT_EQ(not_a_folder.error().full(), "failed to read today note " + (file / "2025-03-01.md").string() + ": " +
                                               file_io::not_a_folder().message());

    const fs::path loop = tmp / "loop";
    // A link that points at itself cannot be followed; systems that make no links skip the rest.
    FENNICK_SYMLINK_OR_SKIP(loop, loop);
    auto looped = today_inbox_reply_for(loop.string(), DATE);
    ASSERT_FALSE(looped.ok());
    EXPECT_EQ(looped.error().message(), "failed to read today note " + (loop / "2025-03-01.md").string());
    ASSERT_EQ(looped.error().chain.size(), 2u);
    EXPECT_FALSE(looped.error().chain[1].empty());  // the system's own words
}

TEST(TodayInbox, EmptyNoteAndTruncatedRecord) {
    TempDir tmp;
    write_file(tmp / "2025-03-01.md", "");
    auto empty = today_inbox_of(tmp.path.string(), DATE);
    ASSERT_TRUE(empty.ok());
    // An existing empty note still reports its path, unlike a missing one.
    EXPECT_TRUE(empty->file_path);
    EXPECT_TRUE(empty->records.empty());
    // The last quoted line has no line break after it and is still read.
    write_file(tmp / "2025-03-02.md", "- 09:00 **title**\n  > first\n  > sec");
    auto truncated = today_inbox_of(tmp.path.string(), "2025-03-02");
    ASSERT_TRUE(truncated.ok());
    ASSERT_EQ(truncated->records.size(), 1u);
    EXPECT_EQ(truncated->records[0].body, "first\nsec");
}

// The reply's bytes are those of the shared JSON writer for the same tree, escapes included.
TEST(TodayInboxJson, SameBytesAsTheSharedWriter) {
    TempDir tmp;
    write_file(tmp / "attachments" / "x.png", "png");
    // A quoted line holding a backspace, a form feed, a NUL byte and non-ASCII characters of three
    // and four bytes.
    const std::string body_line = std::string("  > line\b\f") + '\0' + "end € 😀";
    // The header carries control bytes in a tag, a quote, a backslash, a slash and DEL; the
    // summary holds a tab, quotes and a backslash. The writer must escape all of these.
    write_file(tmp / "2025-03-01.md",
               lines({"## 今日总览", "", START, "生成时间：x", "", "| a |", "\t\"q\" \\", END, "",
                      "- 09:30 #a #中文 #\x01\x1f quote \" back \\ slash / del \x7f", "  > line", body_line,
                      "  ![[attachments/x.png]]", "- 09:31 see [a](notes/a.md)"}));
    const auto reply = today_inbox_reply_for(tmp.path.string(), DATE);
    ASSERT_TRUE(reply.ok()) << reply.error().full();
    // Reads the reply back into an inbox, so the comparison below rebuilds the JSON from parsed
    // values.
    const auto inbox = today_inbox_from_reply(*reply);
    ASSERT_TRUE(inbox.ok()) << inbox.error().full();
    ASSERT_EQ(inbox->records.size(), 2u);
    EXPECT_EQ(inbox->records[1].title, "quote \" back \\ slash / del \x7f");
    EXPECT_EQ(inbox->records[1].tags, (std::vector<std::string>{"a", "中文", "\x01\x1f"}));
    // The form feed becomes a space, while the backspace and the NUL stay in the body.
    EXPECT_EQ(inbox->records[1].body, std::string("line\nline\b ") + '\0' + "end € 😀");
    ASSERT_TRUE(inbox->records[1].attachments[0].file_path);
    // The link to notes/a.md is listed but not resolved, since it is no image under attachments/.
    EXPECT_FALSE(inbox->records[0].attachments[0].file_path);
    EXPECT_EQ(inbox->summary->preview, "| a |\n\t\"q\" \\");

    // The reply has the same bytes as the shared writer's compact output, and it is valid JSON.
    EXPECT_EQ(*reply, json::to_compact(today_inbox_json(*inbox)));
    EXPECT_TRUE(json::parse(*reply).ok());
}

// The command's reply, written record by record, is the JSON of the inbox built whole from the
// note's records and card: the same bytes, or the read error.
TEST(TodayInboxReply, SameAsTheInboxWritten) {
    TempDir tmp;
    const std::string save = tmp.path.string();
    write_file(tmp / "attachments" / "2025" / "03" / "a.png", "png");
    std::string many;
    // 300 records whose minutes cycle from 10 to 59, so many share a time.
    for (int i = 0; i < 300; ++i)
        many += "- 10:" + std::to_string(10 + i % 50) + " #t record " + std::to_string(i) + "\n";
    // Covers no note, an empty note, and a mixed note with a summary, embeds, a link and the older
    // form. It also covers many records and a note that is not UTF-8.
    const std::pair<std::string, std::optional<std::string>> notes[] = {
        {"2025-03-01", std::nullopt},  // no note
        {"2025-03-02", ""},
        {"2025-03-03", lines({"## 今日总览", "", START, "生成时间：x", "| a |", END, "",
                              "- 09:30 #想法 **标题** ![[attachments/2025/03/a.png]]", "  > quoted \"line\"", "  >",
                              "  ![[attachments/2025/03/missing.png]]", "- 10:00 see [plan](notes/plan.md)",
                              "原文：old form", "- 10:01"})},
        {"2025-03-04", many},
        {"2025-03-05", "- 09:00 ok\n- 09:01 \xc3\x28\n"},  // not UTF-8
    };
    for (const auto& [date, note] : notes) {
        if (note) write_file(tmp / (date + ".md"), *note);
        const fs::path path = tmp / (date + ".md");
        // Records and a card are expected only from a note that exists and is valid UTF-8.
        const bool readable = note && text::is_valid_utf8(*note);
        // The expected inbox: the date, the note's path only when the file exists, then the
        // records and card filled in below.
        TodayInbox inbox{date, note ? std::optional(path.string()) : std::nullopt, {}, std::nullopt};
        if (readable) {
            // Built whole: each parsed record, in the parser's order, with its attachments
            // resolved against the save folder.
            for (InboxRecord& r : parse_today_records(*note)) inbox.records.push_back(resolve_attachments(r, save));
            inbox.summary = read_summary_card(*note);
        }
        const auto reply = today_inbox_reply_for(save, date);
        // Only a note that exists but cannot be read fails; a missing note gives an empty reply.
        ASSERT_EQ(reply.ok(), !note || readable) << date;
        if (reply.ok())
            EXPECT_EQ(*reply, json::to_compact(today_inbox_json(inbox))) << date;
        else
            EXPECT_EQ(reply.error().message(), "failed to read today note " + path.string()) << date;
    }
}

// A reply longer than the page can take is refused, with the note's size, once it passes the
// bound; only the records count, not the note's other lines.
TEST(TodayInboxReply, ARecordsReplyBeyondTheBoundIsTooLargeToShow) {
    TempDir tmp;
    const std::string save = tmp.path.string();
    std::string records;
    // 2000 records of about 40 bytes each, so the reply is large enough for a tight bound to
    // matter.
    for (int i = 0; i < 2000; ++i) records += "- 10:00 #t record " + std::to_string(i) + " with a few words\n";
    write_file(tmp / "2025-03-01.md", records);
    // A note that is large mostly because of one long line that is no record, with one small
    // record after it.
    write_file(tmp / "2025-03-02.md", std::string(300000, 'x') + "\n- 10:00 one record\n");
    const auto whole = today_inbox_reply_for(save, "2025-03-01");
    ASSERT_TRUE(whole.ok());

    // The third argument is the largest reply allowed, in bytes; a bound equal to the reply's size
    // lets the same reply through.
    EXPECT_EQ(today_inbox_reply_for(save, "2025-03-01", whole->size()).value(), *whole) << "at the bound";
    // One byte under fails, and the message gives the note's size and the bound in mebibytes.
    const auto beyond = today_inbox_reply_for(save, "2025-03-01", whole->size() - 1);
    ASSERT_FALSE(beyond.ok());
    EXPECT_EQ(beyond.error().message(), "today note " + (tmp / "2025-03-01.md").string() + " is too large to show (" +
                                            text::mebibytes(records.size()) + "): its records come to more than " +
                                            text::mebibytes(whole->size() - 1) + ", the most the today view takes");
    EXPECT_FALSE(today_inbox_reply_for(save, "2025-03-01", 1000).ok()) << "a bound far below the reply";

    // A 1000-byte bound is enough here, because the 300000-byte line is no record and does not
    // count towards the reply.
    const auto few_records = today_inbox_reply_for(save, "2025-03-02", 1000);
    ASSERT_TRUE(few_records.ok()) << few_records.error().message();
    EXPECT_NE(few_records->find("one record"), std::string::npos);
}

TEST(TodayInbox, LocalDateShape) {
    // The date has the YYYY-MM-DD shape: ten characters with dashes after the year and the month.
    const std::string d = local_date_today();
    ASSERT_EQ(d.size(), 10u);
    EXPECT_EQ(d[4], '-');
    EXPECT_EQ(d[7], '-');
}

}  // namespace
}  // namespace fennick

namespace fennick {
namespace {

// The command's own entry: settings from the settings file, the note of the current date.
TEST(TodayInboxReply, ReadsTheSettingsAndTodaysNote) {
    TempDir tmp;
    // The fakes keep state between tests, so they are reset first and roaming then points into the
    // temporary folder.
    fake::reset_credential_store();
    fake::known_folders() = {};
    fake::known_folders().roaming = tmp.path / "config";
    const fs::path notes = tmp.path / "notes";
    // Settings under the roaming folder's "Fennick" folder name a notes folder that does not exist
    // yet.
    write_file(tmp.path / "config" / "Fennick" / "settings.json",
               R"({"save_dir":)" + json::quote(notes.string()) +
                   R"(,"hotkeys":{"show_capture":"Ctrl+Alt+J","quick_append_clipboard":"Ctrl+Alt+V"},"tags":[],)"
                   R"("ai":{"enabled":true,"model":"m","active_prompt_id":"p","prompts":[]}})");
    // With no note for today, the reply is empty, dated today, with a null file_path.
    auto empty = today_inbox_from_reply(today_inbox_reply());
    ASSERT_TRUE(empty.ok()) << empty.error().full();
    EXPECT_EQ(empty->date, local_date_today());
    EXPECT_FALSE(empty->file_path);

    // A record written for today's date makes the note exist.
    ASSERT_TRUE(
        append_record(notes.string(), local_date_today(), NoteRecord{"09:05", "x", {}, {}, SourceType::text}).ok());
    auto inbox = today_inbox_from_reply(today_inbox_reply());
    ASSERT_TRUE(inbox.ok());
    EXPECT_EQ(inbox->file_path, (notes / (local_date_today() + ".md")).string());
    ASSERT_EQ(inbox->records.size(), 1u);
    auto reply = today_inbox_reply();
    ASSERT_TRUE(reply.ok());
    // The reply's bytes equal the shared writer's output for the inbox read back from it.
    EXPECT_EQ(*reply, json::to_compact(today_inbox_json(*inbox)));

    // Without a roaming folder no settings can be found, and both the reply and its parsed form
    // carry that error.
    fake::known_folders().roaming.reset();
    auto failed = today_inbox_from_reply(today_inbox_reply());
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().full(), "cannot resolve config directory");
    EXPECT_EQ(today_inbox_reply().error().full(), "cannot resolve config directory");
}

}  // namespace
}  // namespace fennick
