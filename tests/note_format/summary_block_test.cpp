/*
 * Checks how daily summary blocks are found and removed. The cases cover remove_summary_blocks
 * over a table of notes, markers that count only when alone on a line, a note with very many
 * blocks, and the search for the heading above a block. Both the '%%' markers and the older
 * HTML-comment markers are covered.
 */
#include <gtest/gtest.h>

#include "note_format/summary_block.hpp"
#include "note_lines.hpp"

namespace fennick {
namespace {

using testing::lines;

const std::string START = "%% fennick-daily-summary:start %%";
const std::string END = "%% fennick-daily-summary:end %%";
const std::string OLD_START = "<!-- fennick-daily-summary:start -->";
const std::string OLD_END = "<!-- fennick-daily-summary:end -->";

TEST(RemoveSummaryBlocks, Table) {
    // Removing a block also removes the nearest heading above it and the lines between that
    // heading and the start marker. One blank line is left where a block sat between text, and the
    // note is trimmed. A start without an end, or an end before the start, removes nothing, and
    // the note is only trimmed.
    const std::pair<std::string, std::string> cases[] = {
        {lines({"## 今日总览", "", START, "生成时间：2025-03-01 09:00", "", "summary", END, "", "- 09:30 hello"}),
         "- 09:30 hello"},
        {lines({"intro", "## 昨日汇总", "B", START, "s", END, "C"}), lines({"intro", "", "C"})},
        {lines({"a", START, "s", "b"}), lines({"a", START, "s", "b"})},
        {lines({"  a", END, "x", START, "b  ", ""}), lines({"a", END, "x", START, "b"})},
        {lines({START, "1", END, "mid", START, "2", END, "x", OLD_START, "3", OLD_END, "end"}),
         lines({"mid", "", "x", "", "end"})},
        {lines({"## 今日总览", "", OLD_START, "old", OLD_END, "", "- 09:00 r"}), "- 09:00 r"},
        {"  plain\n\n", "plain"},
        {lines({START, END}), ""},
        {lines({"  " + START + " \t", "x", "\t" + END + "  ", "r"}), "r"},
        {lines({"r1", "## 今日总览", "r2", "## 今日总览", "", START, "s", END, "r3"}),
         lines({"r1", "## 今日总览", "r2", "", "r3"})},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(remove_summary_blocks(in), out) << in;
}

// A marker text inside a record is no marker: the records around it stay.
TEST(RemoveSummaryBlocks, MarkersInsideRecordsAreText) {
    // Marker text inside a header or quote line is not alone on its line, so the note comes back
    // unchanged.
    const std::string note =
        lines({"- 09:00 see " + START + " here", "- 09:10 keep me", "  > quoted " + END, "- 09:20 also kept"});
    EXPECT_EQ(remove_summary_blocks(note), note);
    // A heading written inside a record does not count, so only the block goes and a blank line
    // separates the kept records from 'r'.
    const std::string with_heading = lines({"- 08:00 ## 今日总览 as text", "- 08:30 kept", START, "s", END, "r"});
    EXPECT_EQ(remove_summary_blocks(with_heading), lines({"- 08:00 ## 今日总览 as text", "- 08:30 kept", "", "r"}));
}

// 50,000 adjacent blocks: removal must not rescan the note for each block. All markers must go,
// and the first record must lead the output.
TEST(RemoveSummaryBlocks, ManyBlocksStayLinear) {
    std::string note;
    for (int i = 0; i < 50000; ++i) note += START + "\n" + END + "\n- 09:00 r\n";
    const std::string out = remove_summary_blocks(note);
    EXPECT_EQ(out.find(START), std::string::npos);
    EXPECT_EQ(out.substr(0, 9), "- 09:00 r");
}

// A start and an end of the same kind are needed, in either order. find_marker_line returns the
// marker's offset after leading white space. In the first call the second line's marker sits at
// START.size() + 4 ('x ', the marker, '\n' and one space), with '\r' trailing. U+3000 counts as
// white space and is 3 bytes in UTF-8, hence 3.
TEST(SummaryMarkers, LineAloneRule) {
    EXPECT_TRUE(has_summary_markers(lines({START, END})));
    EXPECT_TRUE(has_summary_markers(lines({END, "x", START})));
    EXPECT_TRUE(has_summary_markers(lines({OLD_START, OLD_END})));
    EXPECT_FALSE(has_summary_markers(lines({START, OLD_END})));
    EXPECT_FALSE(has_summary_markers("- 09:00 " + START + " " + END));
    EXPECT_EQ(find_marker_line("x " + START + "\n " + START + "\r\n", START), START.size() + 4);
    EXPECT_EQ(find_marker_line(START + "x", START), std::string::npos);
    EXPECT_EQ(find_marker_line("\u3000" + START + "\u00a0", START), 3u);
}

// Only a heading alone on its line counts, and its whole line must end by pos. At pos 5 the first
// heading is unfinished, so nullopt. At the heading's length it is complete, so offset 0.
TEST(LastHeadingBefore, FindsLastLineAloneHeading) {
    const std::string t = lines({"## 今日总览", "x ## 今日总览", "## 今日总览", "y"});
    const size_t y = t.find('y');
    EXPECT_EQ(last_heading_before(t, y, "## 今日总览"), t.rfind("\n## 今日总览\n") + 1);
    EXPECT_EQ(last_heading_before(t, 5, "## 今日总览"), std::nullopt);
    EXPECT_EQ(last_heading_before(t, std::string("## 今日总览").size(), "## 今日总览"), 0u);
}

}  // namespace
}  // namespace fennick
