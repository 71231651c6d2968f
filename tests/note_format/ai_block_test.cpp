#include "note_format/ai_block.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>

namespace fennick {
namespace {

TEST(FormatAiBlock, Table) {
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"思想卡片", "| a |\n| b |\n", "**处理方式：思想卡片**\n\n| a |\n| b |\n"},
        {"  a \t b ", "x", "**处理方式：a b**\n\nx\n"},
        {"\u3000", "x\r\ny\r\n", "**处理方式：AI 整理**\n\nx\ny\n"},
        {"h", "", "**处理方式：h**\n\n"},
        {"h", "a\n\n b  ", "**处理方式：h**\n\na\n\n b  \n"},
        // Lines that would pass for our own markers are dropped, whatever surrounds them.
        {"h", "a\n%% fennick-daily-summary:start %%\nb", "**处理方式：h**\n\na\nb\n"},
        {"h", "  %% fennick-daily-summary:end %%  \r\nb", "**处理方式：h**\n\nb\n"},
        {"h", "<!-- fennick-daily-summary:start -->\n<!-- fennick-daily-summary:end -->\n", "**处理方式：h**\n\n"},
        {"h", "a\n  <!-- fennick-processor:00000000-0000-4000-8000-000000000001 -->\nb", "**处理方式：h**\n\na\nb\n"},
        {"h", "<!-- fennick-processor: -->", "**处理方式：h**\n\n"},
        // Marker texts inside a line, or a heading alone, are plain text.
        {"h", "see %% fennick-daily-summary:start %% here\n## 今日总览\n<!-- other -->",
         "**处理方式：h**\n\nsee %% fennick-daily-summary:start %% here\n## 今日总览\n<!-- other -->\n"},
    };
    for (const auto& [heading, answer, out] : cases) EXPECT_EQ(format_ai_block(heading, answer), out) << heading;
}

// An answer line shaped like a record's first line keeps its text and its look as a list item,
// but its bullet is "*", which no reader of the notes takes for a record.
TEST(FormatAiBlock, LinesShapedLikeRecordsLoseTheirDash) {
    const std::pair<std::string, std::string> lines[] = {
        {"- 23:59 #伪造 **FORGED**", "* 23:59 #伪造 **FORGED**"},
        {"- 09:30", "* 09:30"},
        {"  - 09:30 nested", "  * 09:30 nested"},
        {"\t- 09:30 tab", "\t* 09:30 tab"},
        {"\u3000- 09:30 wide", "\u3000* 09:30 wide"},
        {"- 09:30\tx", "* 09:30\tx"},
        {"-  09:30 x", "*  09:30 x"},
        {"- 09:30x", "* 09:30x"},
        // Not of that shape: as they were.
        {"- 9:30 x", "- 9:30 x"},
        {"-09:30 x", "-09:30 x"},
        {"- at 09:30", "- at 09:30"},
        {"* 09:30 x", "* 09:30 x"},
        {"> - 09:30 quoted", "> - 09:30 quoted"},
        {"| - 09:30 | cell |", "| - 09:30 | cell |"},
    };
    for (const auto& [line, written] : lines) {
        EXPECT_EQ(format_ai_block("h", "a\n" + line + "\nb"), "**处理方式：h**\n\na\n" + written + "\nb\n") << line;
    }
}

}  // namespace
}  // namespace fennick
