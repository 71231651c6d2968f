/*
 * Table checks of the record writer and its helpers: the exact bytes of format_record, when
 * content needs the block form, how a title is cut from content, tag prefixing and de-duplication,
 * source-type names and the header parser. Records come from record_at. Expected strings are
 * written byte for byte, so any change in spacing, tag order or line ending shows up here.
 */
#include <gtest/gtest.h>

#include "note_format/record.hpp"
#include "note_records.hpp"

namespace fennick {
namespace {

using testing::record_at;

TEST(FormatRecord, WorkedBytes) {
    struct Case {
        NoteRecord record;
        std::string out;
    };
    // Tags are normalised and de-duplicated before writing, and the clipboard, screenshot, code
    // and error_log sources add their own tag after them (text and image add none). Single-line
    // embeds follow the text as '![[path]]' words. Multi-line content takes the block form: a bold
    // title on the header and every line quoted under it with a two-space indent, CRLF read as LF.
    // In block form the attachments go on one further indented line.
    const Case cases[] = {
        {record_at("09:05", "买牛奶"), "- 09:05 买牛奶\n"},
        {record_at("09:05", "买牛奶", {"#生活", "生活", " 待办 "}, SourceType::clipboard),
         "- 09:05 #生活 #待办 #剪贴板 买牛奶\n"},
        {record_at("09:05", "", {}, SourceType::image, {"attachments/2025/03/2025-03-01-090501.png"}),
         "- 09:05 ![[attachments/2025/03/2025-03-01-090501.png]]\n"},
        {record_at("09:05", "", {}, SourceType::screenshot, {"p"}), "- 09:05 #截图 ![[p]]\n"},
        {record_at("09:05", "第一行\n第二行", {"x"}), "- 09:05 #x **第一行**\n  > 第一行\n  > 第二行\n"},
        {record_at("09:05", "a\nb", {}, SourceType::image, {"p"}), "- 09:05 **a**\n  > a\n  > b\n  ![[p]]\n"},
        {record_at("09:05", "标题  \n\n  缩进"), "- 09:05 **标题**\n  > 标题\n  >\n  >   缩进\n"},
        {record_at("09:05", "...\n..."), "- 09:05\n  > ...\n  > ...\n"},
        {record_at("09:05", "***\n正文"), "- 09:05 \n  > ***\n  > 正文\n"},
        {record_at("09:05", ""), "- 09:05\n"},
        {record_at("09:05", "", {}, SourceType::image), "- 09:05\n"},
        {record_at("09:05", "x", {"剪贴板", "x"}, SourceType::clipboard), "- 09:05 #剪贴板 #x x\n"},
        {record_at("09:05", "x", {" ", "#", "a b"}), "- 09:05 x\n"},
        {record_at("09:05", "> x\ny"), "- 09:05 **x**\n  > > x\n  > y\n"},
        {record_at("09:05", "\nline one\nline two\n"), "- 09:05 **line one**\n  >\n  > line one\n  > line two\n"},
        {record_at("09:05", "a\r\nb\r\n"), "- 09:05 **a**\n  > a\n  > b\n"},
        {record_at("09:05", "err", {}, SourceType::error_log), "- 09:05 #错误 err\n"},
        {record_at("09:05", "x", {}, SourceType::code), "- 09:05 #代码 x\n"},
        {record_at("09:05", "note", {"t"}, SourceType::image, {"a.png", "b.png"}),
         "- 09:05 #t note ![[a.png]] ![[b.png]]\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_record(c.record), c.out) << c.record.content;
}

TEST(NeedsBlockFormat, Table) {
    // 120 single-byte characters stay on one line and 121 do not. 50 CJK characters (150 bytes)
    // still stay, so the limit is not a byte count.
    const std::string c120(120, 'a');
    std::string zh50;
    for (int i = 0; i < 50; ++i) zh50 += "字";
    // In these rows a newline, 'Error:', 'function ', 'let ', braces in either order, '=>',
    // 'console.' and 'a = b;' switch to the block form. 'functional' and 'a = b' do not. Trailing
    // white space, a lone '\r' and blank text keep the single line.
    const std::pair<std::string, bool> cases[] = {
        {c120, false},          {c120 + "a", true},
        {zh50, false},          {"a\nb", true},
        {"  a  \n", false},     {"Error: disk full", true},
        {"let me know", true},  {"a = b;", true},
        {"{}", true},           {"}{", true},
        {"functional", false},  {"function f", true},
        {"see => there", true}, {"console.log", true},
        {"TRACEBACK", true},    {"", false},
        {" \t ", false},        {"a = b", false},
        {"a\rb", false},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(needs_block_format(in), out) << in;
}

// Leading markdown markers are stripped in any mix ('# > # - x' gives 'x'), but a task box '[ ]'
// stays. A first line of only marks or punctuation gives way to the next line. Trailing '：', ';'
// and '。' are cut, and runs of white space become one space. Thirty CJK characters are cut to 24.
// Text that is only punctuation, or empty text, has no title.
TEST(RecordTitle, Table) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"##\n标题", "标题"},
        {">\n标题", "标题"},
        {"。\n标题", "标题"},
        {"## 会议纪要：", "会议纪要"},
        {"> - [ ] 任务", "[ ] 任务"},
        {"---", "---"},
        {"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十",
         "一二三四五六七八九十一二三四五六七八九十一二三四"},
        {"\u201C引用\u201D。", "引用\u201D"},
        {"\"'quoted'\"", "quoted"},
        {"a   b\tc", "a b c"},
        {"...", std::nullopt},
        {"", std::nullopt},
        {"# > # - x", "x"},
        {"* item", "item"},
        {"+ item;", "item"},
        {"abcdefghijklmnopqrstuvw, xyz", "abcdefghijklmnopqrstuvw"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(record_title(in), out) << in;
}

// format_hashtags prefixes '#' to each entry as given, without normalising: '#b' becomes '##b' and
// an empty entry becomes a lone '#'.
TEST(FormatHashtags, PutsHashInFront) {
    EXPECT_EQ(format_hashtags({"a", "#b", ""}), (std::vector<std::string>{"#a", "##b", "#"}));
}

// Leading '#' and surrounding spaces are stripped before comparing, so '#a' and 'a' are the same
// tag and the first spelling wins. Empty results and 'c d' are not added, so six inputs leave two
// tags.
TEST(PushUniqueTag, NormalisesAndKeepsFirst) {
    std::vector<std::string> tags;
    for (const char* t : {"#a", "a", " b ", "##b", "", "c d"}) push_unique_tag(tags, t);
    EXPECT_EQ(tags, (std::vector<std::string>{"a", "b"}));
}

// Each of the six types survives name then parse. The parse is case-sensitive, so 'Text' gives
// nullopt.
TEST(SourceType, NamesRoundTrip) {
    for (auto t : {SourceType::text, SourceType::clipboard, SourceType::screenshot, SourceType::image, SourceType::code,
                   SourceType::error_log}) {
        EXPECT_EQ(parse_source_type(source_type_name(t)), t);
    }
    EXPECT_EQ(parse_source_type("Text"), std::nullopt);
}

// A header is '- ', two digits, ':', two digits, then the end of the line or a space. Leading
// spaces before '-' are allowed, the time's value is not range-checked (99:99), and rest comes
// back trimmed. A tab, comma or letter right after the time rejects the line.
TEST(ParseRecordHeader, Table) {
    struct Case {
        std::string line;
        bool header;
        std::string time, rest;
    };
    const Case cases[] = {
        {"- 09:30 #a x ", true, "09:30", "#a x"},
        {"- 09:30", true, "09:30", ""},
        {"- 09:30 ", true, "09:30", ""},
        {"   - 23:59 indented", true, "23:59", "indented"},
        {"- 99:99 x", true, "99:99", "x"},
        {"- 09:30x", false, "", ""},
        {"- 09:30,x", false, "", ""},
        {"- 09:30\tx", false, "", ""},
        {"- 9:30 x", false, "", ""},
        {"-09:30 x", false, "", ""},
        {"* 09:30 x", false, "", ""},
        {"- 0", false, "", ""},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        auto h = parse_record_header(c.line);
        // ASSERT ends the test at the first mismatch, so h is only dereferenced when presence
        // matched.
        ASSERT_EQ(h.has_value(), c.header) << c.line;
        if (h) {
            EXPECT_EQ(h->time, c.time);
            EXPECT_EQ(h->rest, c.rest);
        }
    }
}

}  // namespace
}  // namespace fennick
