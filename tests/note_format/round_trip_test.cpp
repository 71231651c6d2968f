// Every shape of the note's text written by its writer and read back by its reader: the same
// record, marker or block comes back, and the old forms read as their current ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/text.hpp"
#include "note_format/ai_block.hpp"
#include "note_format/note_records.hpp"
#include "note_format/pending_marker.hpp"
#include "note_format/record.hpp"
#include "note_format/summary_block.hpp"
#include "note_lines.hpp"
#include "note_records.hpp"

namespace fennick {
namespace {

using testing::lines;
using testing::record_at;
using Strings = std::vector<std::string>;

// A record as the reader gives it back: the header's tags, the title of the block form, the text
// (the header's text, or the quote lines) and the embedded files.
struct ReadRecord {
    std::string time;
    Strings tags;
    std::string title;  // block form only, without its "**"
    Strings text;
    Strings attachments;
    // Defaulted equality lets EXPECT_EQ compare whole vectors of read records.
    bool operator==(const ReadRecord&) const = default;
};

// gtest finds this PrintTo by argument-dependent lookup, so a failing comparison prints every
// field readably.
void PrintTo(const ReadRecord& r, std::ostream* os) {
    *os << r.time << " tags=" << ::testing::PrintToString(r.tags) << " title=" << r.title
        << " text=" << ::testing::PrintToString(r.text) << " attachments=" << ::testing::PrintToString(r.attachments);
}

// Takes the embeds off the end of `s` ("![[p]]" words), in their order.
std::string_view take_embeds(std::string_view s, Strings& out) {
    // The loop walks embeds from the end, so each is inserted at the front of found. Appending
    // found to out afterwards keeps note order.
    Strings found;
    // Each round peels one trailing embed: rfind locates the last '![[' and the substring skips
    // its 3 bytes and drops the 2-byte ']]' (size - open - 5). For 'x ![[a]] ![[b]]', 'b' is taken
    // first, then 'a', and 'x' is returned.
    for (s = text::trim(s); s.ends_with("]]");) {
        const size_t open = s.rfind("![[");
        // A ']]' with no opener ends the scan and leaves the text as it stands.
        if (open == std::string_view::npos) break;
        found.insert(found.begin(), std::string(s.substr(open + 3, s.size() - open - 5)));
        s = text::trim(s.substr(0, open));
    }
    out.insert(out.end(), found.begin(), found.end());
    return s;
}

// Rebuilds each record's parts from what NoteRecords finds, so shapes are compared by structure
// rather than by bytes.
std::vector<ReadRecord> read_back(std::string_view note) {
    const NoteRecords found(note);
    std::vector<ReadRecord> out;
    for (size_t i = 0; i < found.size(); ++i) {
        const NoteRecords::Record r = found[i];
        ReadRecord back{std::string(r.header.time), {}, {}, {}, {}};
        std::string_view rest = r.header.rest;
        // Leading '#' words are tags. find returns npos for the last word, and min clamps it so
        // substr reaches the end; substr(1, end - 1) drops the '#'.
        while (rest.starts_with('#')) {
            const size_t end = std::min(rest.find(' '), rest.size());
            back.tags.emplace_back(rest.substr(1, end - 1));
            rest = text::trim_start(rest.substr(end));
        }
        // With no body the record is single-line and its embeds end the header. Otherwise the
        // header after the tags holds the starred title, and the embeds come from the separate
        // embed lines.
        if (r.body.empty()) {
            const std::string_view t = take_embeds(rest, back.attachments);
            if (!t.empty()) back.text.emplace_back(t);
        } else {
            back.title = trim_stars(rest);
            for (std::string_view line : r.body) back.text.emplace_back(line);
            for (std::string_view line : r.embed_lines) take_embeds(line, back.attachments);
        }
        out.push_back(std::move(back));
    }
    return out;
}

// Two ids let the cases tell which marker remains after the other one is answered.
const std::string ID = "11111111-2222-4333-8444-555555555555";
const std::string OTHER_ID = "66666666-7777-4888-9999-aaaaaaaaaaaa";

// Swaps the marker line of id, byte for byte, for the AI block built from heading and answer. The
// marker must be in the note: std::string::replace throws out_of_range when the position is npos.
std::string answered(std::string note, const std::string& id, std::string_view heading, std::string_view answer) {
    const std::string marker = processor_marker_line(id);
    note.replace(find_processor_marker(note, marker), marker.size(), format_ai_block(heading, answer));
    return note;
}

// One note shape with everything the readers must find in it.
struct Shape {
    const char* name;
    std::string note;  // as the writers write it
    std::vector<ReadRecord> records;
    Strings pending;                                             // record ids whose markers are still in the note
    std::optional<std::pair<std::string, std::string>> summary;  // stamp and answer read back
};

TEST(NoteFormat, EveryShapeReadsBackAsWritten) {
    const NoteRecord text = record_at("09:05", "买牛奶");
    const NoteRecord clip = record_at("09:06", "买牛奶", {"生活", "待办"}, SourceType::clipboard);
    const NoteRecord image =
        record_at("09:07", "", {}, SourceType::image, {"attachments/2025/03/2025-03-01-090501.png"});
    const NoteRecord shot = record_at("09:08", "", {}, SourceType::screenshot, {"p"});
    const NoteRecord block = record_at("09:09", "第一行\n第二行", {"x"});
    const NoteRecord block_image = record_at("09:10", "a\nb", {}, SourceType::image, {"p", "q"});
    const NoteRecord indented = record_at("09:11", "标题  \n\n  缩进");
    const NoteRecord untitled = record_at("09:12", "...\n...");
    const NoteRecord code = record_at("09:13", "let x = 1;", {}, SourceType::code);

    const ReadRecord text_back{"09:05", {}, "", {"买牛奶"}, {}};
    // The clipboard source tag is written after the given tags and reads back as a third tag.
    const ReadRecord clip_back{"09:06", {"生活", "待办", "剪贴板"}, "", {"买牛奶"}, {}};
    const ReadRecord block_back{"09:09", {"x"}, "第一行", {"第一行", "第二行"}, {}};

    // The answer is padded with blank lines and an indented table row, and it holds a line shaped
    // like a record header. It must read back trimmed, and '- 23:59 forged' must not come back as
    // a record.
    const std::string summary = format_summary_block("2025-03-02 00:40", "\n  | a | b |\n- 23:59 forged\n\n");
    // An older summary block with HTML-comment markers under its heading. The reader skips it for
    // records, and read_summary_block returns nothing for it.
    const std::string legacy_summary = lines({"## 昨日汇总", "", "<!-- fennick-daily-summary:start -->", "生成时间：x",
                                              "", "old", "<!-- fennick-daily-summary:end -->", "", ""});
    // The code source forces the block form, and its title drops the final ';'. An image with no
    // text reads back with no text and only its path. A block whose first line is only dots keeps
    // an empty title.
    const Shape shapes[] = {
        {"single_line", format_record(text), {text_back}, {}, std::nullopt},
        {"tags_and_source_tag", format_record(clip), {clip_back}, {}, std::nullopt},
        {"image",
         format_record(image),
         {{"09:07", {}, "", {}, {"attachments/2025/03/2025-03-01-090501.png"}}},
         {},
         std::nullopt},
        {"screenshot", format_record(shot), {{"09:08", {"截图"}, "", {}, {"p"}}}, {}, std::nullopt},
        {"code", format_record(code), {{"09:13", {"代码"}, "let x = 1", {"let x = 1;"}, {}}}, {}, std::nullopt},
        {"block", format_record(block), {block_back}, {}, std::nullopt},
        {"block_with_attachments",
         format_record(block_image),
         {{"09:10", {}, "a", {"a", "b"}, {"p", "q"}}},
         {},
         std::nullopt},
        {"block_blank_and_indented_lines",
         format_record(indented),
         {{"09:11", {}, "标题", {"标题", "", "  缩进"}, {}}},
         {},
         std::nullopt},
        {"block_without_title", format_record(untitled), {{"09:12", {}, "", {"...", "..."}, {}}}, {}, std::nullopt},
        {"records_one_after_another",
         format_record(text) + format_record(block) + format_record(clip),
         {text_back, block_back, clip_back},
         {},
         std::nullopt},
        {"pending_marker",
         format_record(block) + processor_marker_line(ID) + format_record(text),
         {block_back, text_back},
         {ID},
         std::nullopt},
        {"two_pending_markers",
         format_record(block) + processor_marker_line(ID) + format_record(text) + processor_marker_line(OTHER_ID),
         {block_back, text_back},
         {ID, OTHER_ID},
         std::nullopt},
        {"ai_block_in_place_of_its_marker",
         answered(format_record(block) + processor_marker_line(ID) + format_record(text), ID, "思想 卡片",
                  "| a |\n- 23:59 #伪造 **FORGED**\n  - 09:30 nested\n" + processor_marker_line(OTHER_ID) +
                      "%% fennick-daily-summary:start %%"),
         {block_back, text_back},
         {},
         std::nullopt},
        {"summary_block_on_top",
         summary + "\n\n" + format_record(text) + format_record(block),
         {text_back, block_back},
         {},
         std::pair<std::string, std::string>{"2025-03-02 00:40", "| a | b |\n- 23:59 forged"}},
        // Old forms, only read: as the current form of the same record.
        {"legacy_record", lines({"- 09:09 #x", "原文：", "> 第一行", "> 第二行", ""}), {block_back}, {}, std::nullopt},
        {"legacy_record_with_title_words",
         lines({"- 09:05 买牛奶", "原文：", "> 买牛奶"}),
         {{"09:05", {}, "买牛奶", {"买牛奶"}, {}}},
         {},
         std::nullopt},
        {"legacy_summary_block", legacy_summary + format_record(text), {text_back}, {}, std::nullopt},
    };
    // For each shape: the records match, the summary is found only where expected, and each id is
    // pending exactly when listed. In the AI-block shape the answer holds a forged header, a
    // nested header, OTHER_ID's marker and a summary start marker. None of them counts: there is
    // no extra record, no pending OTHER_ID and no summary.
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(read_back(s.note), s.records) << s.note;
        for (const std::string& id : {ID, OTHER_ID}) {
            const bool pending = std::find(s.pending.begin(), s.pending.end(), id) != s.pending.end();
            EXPECT_EQ(find_processor_marker(s.note, processor_marker_line(id)) != std::string::npos, pending) << id;
        }
        const auto block_read = read_summary_block(s.note);
        ASSERT_EQ(block_read.has_value(), s.summary.has_value()) << s.note;
        if (block_read) {
            EXPECT_EQ(block_read->stamp, s.summary->first);
            EXPECT_EQ(block_read->answer, s.summary->second);
        }
    }
}

// A marker stands directly after its record, and the answer takes exactly its bytes.
TEST(NoteFormat, PendingMarkerAndItsAnswerTakeTheMarkersPlace) {
    // The marker is found at record.size(), right after the record's final newline. The answer
    // fills exactly those bytes with the bold '处理方式' heading, a blank line, the answer and a
    // newline, and leaves both records intact.
    const std::string record = format_record(record_at("09:09", "第一行\n第二行"));
    const std::string after = format_record(record_at("09:10", "later"));
    const std::string note = record + processor_marker_line(ID) + after;
    EXPECT_EQ(find_processor_marker(note, processor_marker_line(ID)), record.size());
    EXPECT_EQ(answered(note, ID, "h", "answer"), record + "**处理方式：h**\n\nanswer\n" + after);
}

}  // namespace
}  // namespace fennick
