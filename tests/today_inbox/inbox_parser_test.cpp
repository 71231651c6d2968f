/*
 * Checks the note reader on its own, with no files involved: record ids, hashtag and title words,
 * embed stripping, and titles and previews bounded in characters. It also covers which lines start
 * or extend a record, line-break handling, the summary block, the older record form and malformed
 * input. parse_today_records takes a note's whole text and returns its records newest first. Each
 * test builds that text inline and compares fields of the returned InboxRecord values. Attachment
 * paths come back unresolved, since checking them against a vault is left to resolve_attachments.
 */
#include <gtest/gtest.h>

#include <random>

#include "today_inbox/inbox_parser.hpp"

namespace fennick {
namespace {

using Strings = std::vector<std::string>;

// Adds a '\n' after each piece, the last one included, so {"a","b"} gives "a\nb\n", as a saved
// note would end.
std::string lines(std::initializer_list<std::string_view> ls) {
    std::string out;
    for (auto l : ls) {
        out += l;
        out += '\n';
    }
    return out;
}

// The attachments' paths as written in the note, in the parser's order, for comparing with a list.
Strings paths(const InboxRecord& r) {
    Strings out;
    for (const auto& a : r.attachments) out.push_back(a.obsidian_path);
    return out;
}

// The id depends only on its three texts: equal inputs give equal ids, a one-minute change gives
// another, and the result is 16 lowercase hex digits.
TEST(InboxRecordId, StableSixteenHexDigits) {
    EXPECT_EQ(inbox_record_id("09:30", "x", ""), inbox_record_id("09:30", "x", ""));
    EXPECT_NE(inbox_record_id("09:30", "x", ""), inbox_record_id("09:31", "x", ""));
    const std::string id = inbox_record_id("09:30", "x", "body");
    ASSERT_EQ(id.size(), 16u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(HeaderWords, TagsAndTitleWords) {
    // Only the first '#' is taken off, so "##b" is the tag "#b". A lone "#" is no tag, and a
    // repeated tag is kept twice.
    EXPECT_EQ(extract_hashtags("#a ##b # c #a"), (Strings{"a", "#b", "a"}));
    // Every word starting with '#' is dropped, the lone "#" too, leaving only "c" and "d".
    const auto w = words_without_hashtags("#a ##b # c #a d");
    EXPECT_EQ(Strings(w.begin(), w.end()), (Strings{"c", "d"}));
}

TEST(StripEmbeds, Table) {
    // Embeds in both forms go, along with the spaces around them; an embed with no closing "]]" or
    // no "](" stays as text. In "![a] then (b) ](c) d" the alt text runs to the first "](", so
    // everything before " d" is one embed. Blank lines are kept, each line is trimmed, and "\r\n"
    // becomes "\n".
    const std::pair<std::string, std::string> cases[] = {
        {"Hello   world ![[a.png]]", "Hello world"},
        {"a ![alt](x.png) b", "a b"},
        {"![[unclosed text", "![[unclosed text"},
        {"x ![no link", "x ![no link"},
        {"![a] then (b) ](c) d", "d"},
        {"l1  a\n\n  l3 ", "l1 a\n\nl3"},
        {"  ", ""},
        {"a\r\nb", "a\nb"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(strip_embeds(in), out) << in;
}

TEST(TitleFromText, LimitsTo32) {
    // Bold markers and outer spaces go and inner runs collapse; a header made only of markers has
    // no title.
    EXPECT_EQ(title_from_text(" **a  b** "), "a b");
    EXPECT_EQ(title_from_text("***"), std::nullopt);
    const std::string s32(32, 'x');
    EXPECT_EQ(title_from_text(s32), s32);
    // Past 32 characters the text is cut to 32 and "…" is appended.
    EXPECT_EQ(title_from_text(s32 + "y"), s32 + "…");
    std::string zh;
    for (int i = 0; i < 40; ++i) zh += "字";
    std::string zh32;
    for (int i = 0; i < 32; ++i) zh32 += "字";
    // The bound counts characters, not bytes: 40 three-byte "字" become 32 of them plus "…".
    EXPECT_EQ(title_from_text(zh), zh32 + "…");
}

TEST(ParseTodayRecords, SingleLineRecord) {
    // One header line with tags and an embed, and no quoted lines below it.
    const auto rs = parse_today_records("- 09:30 #想法 #剪贴板 Hello   world ![[attachments/2024/05/x.png]]\n");
    ASSERT_EQ(rs.size(), 1u);
    const auto& r = rs[0];
    EXPECT_EQ(r.time, "09:30");
    EXPECT_EQ(r.tags, (Strings{"想法", "剪贴板"}));
    EXPECT_EQ(r.title, "Hello world");
    EXPECT_EQ(r.body, "Hello world");
    EXPECT_EQ(r.preview, "Hello world");
    EXPECT_FALSE(r.is_long);
    EXPECT_TRUE(r.has_attachment);
    EXPECT_EQ(paths(r), Strings{"attachments/2024/05/x.png"});
    // The parser does not look at the disk, so no file path is filled in.
    EXPECT_FALSE(r.attachments[0].file_path);
    // The id hashes the header text after the time exactly as written, tags, spaces and embed
    // included, with an empty body.
    EXPECT_EQ(r.id, inbox_record_id("09:30", "#想法 #剪贴板 Hello   world ![[attachments/2024/05/x.png]]", ""));
}

TEST(ParseTodayRecords, BlockRecord) {
    // A header followed by quoted lines; the bare "  >" stands for an empty body line.
    const auto rs =
        parse_today_records(lines({"- 14:05 #代码 **Build fails**", "  > error: missing;", "  >", "  >   indented"}));
    ASSERT_EQ(rs.size(), 1u);
    const auto& r = rs[0];
    EXPECT_TRUE(r.is_long);
    EXPECT_EQ(r.title, "Build fails");
    // The body drops the extra indent of "  >   indented", while the id below hashes that line
    // with its two extra spaces kept.
    EXPECT_EQ(r.body, "error: missing;\n\nindented");
    // The preview joins the lines and collapses the empty one into a single space.
    EXPECT_EQ(r.preview, "error: missing; indented");
    EXPECT_EQ(r.id, inbox_record_id("14:05", "#代码 **Build fails**", "error: missing;\n\n  indented"));
}

TEST(ParseTodayRecords, EdgeCases) {
    struct Case {
        std::string note;
        std::string title, body, preview;
        Strings attachments;
    };
    std::string long_body(100, 'b');
    // Each case gives the expected title, body, preview and attachment list for one note. An empty
    // header takes a fixed placeholder title, and one with only embeds takes another. A markdown
    // link stays in the text and its target is listed. "a.png" and "a.png|200" count once, and the
    // backslashed path is trimmed and given forward slashes. Wiki embeds are listed before
    // markdown images and links, and a "***" header takes its title from the body.
    const Case cases[] = {
        {"- 09:30\n", "未命名记录", "", "", {}},
        {"- 09:30 \n", "未命名记录", "", "", {}},
        {"- 10:00 ![[attachments/x.png]]\n", "图片附件", "", "", {"attachments/x.png"}},
        {"- 09:30 see [plan](notes/plan.md)\n",
         "see [plan](notes/plan.md)",
         "see [plan](notes/plan.md)",
         "see [plan](notes/plan.md)",
         {"notes/plan.md"}},
        {"- 09:30 ![[a.png]] ![[a.png|200]] ![[ attachments\\2024\\x.png ]]\n",
         "图片附件",
         "",
         "",
         {"a.png", "attachments/2024/x.png"}},
        {"- 09:30 ![[unclosed\n", "![[unclosed", "![[unclosed", "![[unclosed", {}},
        {"- 09:30 ![i](b.png) [t](c.md) ![[d.png]]\n",
         "[t](c.md)",
         "[t](c.md)",
         "[t](c.md)",
         {"d.png", "b.png", "c.md"}},
        {"- 09:30 x\n  > " + long_body + "\n", "x", long_body, std::string(96, 'b') + "…", {}},
        {"- 09:30 #a #b\n", "未命名记录", "", "", {}},
        {"- 09:30 ***\n  > body text\n", "body text", "body text", "body text", {}},
        // The block form's own embed lines are read too.
        {"- 09:30 **a**\n  > a\n  > b\n  ![[attachments/2025/03/p.png]]\n",
         "a",
         "a\nb",
         "a b",
         {"attachments/2025/03/p.png"}},
    };
    for (const auto& c : cases) {
        const auto rs = parse_today_records(c.note);
        ASSERT_EQ(rs.size(), 1u) << c.note;
        EXPECT_EQ(rs[0].title, c.title) << c.note;
        EXPECT_EQ(rs[0].body, c.body) << c.note;
        EXPECT_EQ(rs[0].preview, c.preview) << c.note;
        EXPECT_EQ(paths(rs[0]), c.attachments) << c.note;
        // has_attachment is true exactly when some attachment path was found.
        EXPECT_EQ(rs[0].has_attachment, !c.attachments.empty());
    }
}

TEST(ParseTodayRecords, PreviewLimit) {
    const std::string b95(95, 'b'), b96(96, 'b');
    std::string zh96;
    for (int i = 0; i < 96; ++i) zh96 += "字";
    // The preview keeps 96 characters; one more ends it in "…" at 96, and when the 96th is a space
    // it stays before the "…". Two U+3000 spaces collapse into one, like a plain run of spaces,
    // and blank lines collapse too.
    const std::pair<std::string, std::string> cases[] = {
        {b96, b96},   {b96 + " c", b96 + "…"},   {b95 + " c", b95 + " …"},  {b95 + "\u3000\u3000c", b95 + " …"},
        {zh96, zh96}, {zh96 + "字", zh96 + "…"}, {"a\n\n  b   c", "a b c"},
    };
    for (const auto& [body, preview] : cases) {
        std::string note = "- 09:30 t\n";
        // Turns the body into block form: each '\n'-separated piece becomes one "  > " line of the
        // note.
        for (std::string_view line : {body}) {
            size_t start = 0;
            while (true) {
                const size_t nl = line.find('\n', start);
                // With no further '\n', the npos length takes the rest of the body.
                note += "  > " + std::string(line.substr(start, nl == std::string_view::npos ? nl : nl - start)) + "\n";
                if (nl == std::string_view::npos) break;
                start = nl + 1;
            }
        }
        const auto rs = parse_today_records(note);
        ASSERT_EQ(rs.size(), 1u);
        EXPECT_EQ(rs[0].preview, preview) << body;
    }
    // Tabs, U+3000 and U+00A0 count as whitespace, like a plain space.
    EXPECT_EQ(collapse_whitespace("  a \t b\u3000c  "), "a b c");
    EXPECT_EQ(collapse_whitespace(" \u00a0 "), "");
}

TEST(ParseTodayRecords, WhatIsNotARecordLine) {
    // A one-digit hour, or a time not followed by a space, starts no record; comment, bold, blank
    // and table lines are skipped. An unindented "> " line still joins the record above it as body
    // and makes that record long.
    const std::string note = lines({
        "intro line",
        "- 9:30 not a header",
        "- 09:30 first",
        "  <!-- fennick-processor:abc -->",
        "**处理方式：整理**",
        "",
        "| a | b |",
        "> quoted answer line",
        "- 09:30x skipped",
        "- 10:00 #t second",
        "  > body",
    });
    const auto rs = parse_today_records(note);
    ASSERT_EQ(rs.size(), 2u);
    EXPECT_EQ(rs[0].time, "10:00");  // newest first
    EXPECT_EQ(rs[0].body, "body");
    EXPECT_EQ(rs[1].body, "quoted answer line");
    EXPECT_TRUE(rs[1].is_long);
}

TEST(ParseTodayRecords, SameTextSameId) {
    // Ids come from the text alone, so two identical records share one.
    const auto rs = parse_today_records(lines({"- 09:30 x", "  > a", "- 09:30 x", "  > a"}));
    ASSERT_EQ(rs.size(), 2u);
    EXPECT_EQ(rs[0].id, rs[1].id);
}

// The note's lines are rebuilt once before they are read, so each line break sheds one "\r" more
// than a single split would: "\r\r\n" (a note converted twice) reads as a plain line break.
TEST(ParseTodayRecords, DoubleCarriageReturnsReadAsTheRebuiltLines) {
    // The second note mixes plain "\n" with "\r\r\n" and lacks a final line break; both notes give
    // the body "x\ny".
    for (const std::string note : {"- 09:30 a\r\r\n  > x\r\r\n  > y\r\r\n", "- 09:30 a\n  > x\r\r\n  > y"}) {
        const auto rs = parse_today_records(note);
        ASSERT_EQ(rs.size(), 1u);
        EXPECT_EQ(rs[0].id, inbox_record_id("09:30", "a", "x\ny")) << note;
    }
    // Three "\r" before a "\n" shed only two, so the id's body keeps "x\r".
    const auto kept = parse_today_records("- 09:30 a\n  > x\r\r\r\n  > y\n");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].id, inbox_record_id("09:30", "a", "x\r\ny"));
}

TEST(ParseTodayRecords, HashWordsAreTags) {
    // Hashtags may stand anywhere in the header; the title keeps the other words, and the lone "#"
    // is dropped from both.
    const auto rs = parse_today_records("- 09:30 fix #bug in #core now #\n");
    ASSERT_EQ(rs.size(), 1u);
    EXPECT_EQ(rs[0].tags, (Strings{"bug", "core"}));
    EXPECT_EQ(rs[0].title, "fix in now");
}

TEST(ParseTodayRecords, SummaryBlockAndLegacyRecords) {
    // Lines between the summary markers give no records, even one shaped like a record. In the
    // older form, a header is followed by "原文：" and unindented quotes. That record reads its quote
    // as the body and, as the expected tags show, ends with one tag more than its header has.
    const std::string note = lines({
        "## 今日总览",
        "",
        "%% fennick-daily-summary:start %%",
        "生成时间：2025-03-01 09:00",
        "",
        "- 09:00 a record-looking summary line",
        "%% fennick-daily-summary:end %%",
        "",
        "- 09:30 #idea Draft plan",
        "原文：",
        "> 研究 first line",
        "- 10:00 current",
    });
    const auto rs = parse_today_records(note);
    ASSERT_EQ(rs.size(), 2u);
    EXPECT_EQ(rs[1].title, "Draft plan");
    EXPECT_EQ(rs[1].tags, (Strings{"idea", "科研"}));
    EXPECT_EQ(rs[1].body, "研究 first line");
    EXPECT_EQ(rs[0].title, "current");
}

TEST(ParseTodayRecords, EmptyAndMarkerOnlyNotes) {
    // A note with no header lines, or only summary markers, has no records.
    EXPECT_TRUE(parse_today_records("").empty());
    EXPECT_TRUE(parse_today_records("no headers\nat all\n").empty());
    EXPECT_TRUE(parse_today_records("%% fennick-daily-summary:start %%\n%% fennick-daily-summary:end %%\n").empty());
    std::string markers;
    // 20000 start markers with no end must still give no records and must finish.
    for (int i = 0; i < 20000; ++i) markers += "%% fennick-daily-summary:start %%\n";
    EXPECT_TRUE(parse_today_records(markers).empty());
}

// Random bytes and truncated records never crash or hang the reader.
TEST(ParseTodayRecords, HostileInput) {
    // A fixed seed makes every run build the same 300 notes.
    std::mt19937 rng(42);
    // Fragments of record syntax, markers, line breaks and bytes that do not form valid UTF-8,
    // joined at random.
    const std::string pieces[] = {"- 09:30 ",
                                  "  > ",
                                  "![[",
                                  "]]",
                                  "](",
                                  ")",
                                  "![",
                                  "\n",
                                  "\r\n",
                                  "#",
                                  "**",
                                  "原文：",
                                  "%% fennick-daily-summary:start %%",
                                  "%% fennick-daily-summary:end %%",
                                  "## 今日总览",
                                  "\xff",
                                  "\xe5\x8e",
                                  " ",
                                  "|",
                                  "\\"};
    for (int round = 0; round < 300; ++round) {
        std::string note;
        const int n = static_cast<int>(rng() % 200);
        for (int i = 0; i < n; ++i) note += pieces[rng() % std::size(pieces)];
        // Whatever is found must keep the record invariants: a 16-character id and a non-empty
        // title.
        for (const auto& r : parse_today_records(note)) {
            EXPECT_EQ(r.id.size(), 16u);
            EXPECT_FALSE(r.title.empty());
        }
    }
    // A 4 MiB header ending in an unclosed embed, followed by 1 MiB of '(', must still parse to
    // one record.
    const std::string huge_line = "- 09:30 " + std::string(4 << 20, 'x') + "![[" + std::string(1 << 20, '(');
    const auto rs = parse_today_records(huge_line);
    ASSERT_EQ(rs.size(), 1u);
    // The preview is 96 one-byte characters plus "…", which takes three bytes in UTF-8.
    EXPECT_EQ(rs[0].preview.size(), 96u + std::string("…").size());
}

}  // namespace
}  // namespace fennick
