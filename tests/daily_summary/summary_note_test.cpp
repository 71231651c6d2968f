/*
 * Tests the note side of the daily summary: building the prompt from a day's note, composing the
 * note with one summary block above the records, keeping front matter first, dropping marker lines
 * from the AI answer, and the message for each outcome. A block is the "## 今日总览" heading, the
 * START line, a generation-time line, the answer and the END line. Composing again replaces the
 * earlier block, and remove_summary_blocks takes it out as a whole.
 */
#include "daily_summary/summary_note.hpp"

#include <gtest/gtest.h>

#include "common/text.hpp"
#include "daily_summary/summary_outcome.hpp"
#include "note_format/summary_block.hpp"
#include "test_support.hpp"

using namespace fennick;

namespace {
// The exact marker lines that bound a summary block; the tests build expected notes from them.
const std::string START = "%% fennick-daily-summary:start %%";
const std::string END = "%% fennick-daily-summary:end %%";
}  // namespace

TEST(SummaryPrompt, SeventeenLinesWithDateAndNote) {
    auto prompt = build_summary_prompt("2024-05-01", "- 09:30 a\n- 10:00 b\n");
    ASSERT_TRUE(prompt);
    auto lines = text::split_lines(*prompt);
    // split_lines gives 18 entries here; the fixed instruction lines are checked at their indices.
    ASSERT_EQ(lines.size(), 18u);
    EXPECT_EQ(lines[0], "请只总结 2024-05-01 这一天的 Markdown 记录，不要假设你看到了其他日期。");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[8], "用 1-5 条短项目符号，写具体可执行动作；没有就写\u201c- 暂无\u201d。");
    EXPECT_EQ(
        lines[12],
        "用 1-6 条短项目符号，格式为\u201c**主题名**：一句话说明\u201d，优先识别垂直主题，如博弈论、机制设计、合作、AI "
        "产品护城河、科研、表达。");
    EXPECT_EQ(lines[15], "原始记录：");
    // The note follows "原始记录：" with its final line break trimmed.
    EXPECT_TRUE(prompt->ends_with("原始记录：\n- 09:30 a\n- 10:00 b"));
}

TEST(SummaryPrompt, NothingToSummarise) {
    // No prompt for an empty or whitespace-only note, for one holding only an earlier summary
    // block, or for front matter alone: there is nothing to summarise.
    for (std::string note :
         {std::string(), std::string(" \n\t"), "## 今日总览\n\n" + START + "\n生成时间：x\n\n旧\n" + END + "\n",
          std::string("---\ntitle: x\n---\n")}) {
        EXPECT_FALSE(build_summary_prompt("2024-05-01", note)) << note;
    }
    // Old records are converted for the prompt; front matter is not summarised.
    auto prompt = build_summary_prompt("d", "---\ntags: [a]\n---\n- 09:30 #x 草稿\n原文：\n> 研究\n");
    ASSERT_TRUE(prompt);
    // In the prompt, old records come out converted: the text after the tags is bolded, a #科研 tag
    // is added, the "原文：" line is dropped and its quote is indented; the front matter is left out.
    EXPECT_TRUE(prompt->ends_with("原始记录：\n- 09:30 #x #科研 **草稿**\n  > 研究")) << *prompt;
}

TEST(ComposeSummary, BlockOnTopAndOneFinalLineBreak) {
    // The answer is trimmed of blank lines and of spaces at line ends and starts ("\n\n  摘要\n第二行
    // \n\n" becomes "摘要\n第二行"), a blank line follows the block, and the note ends with one line
    // break.
    EXPECT_EQ(
        compose_summary_note("- 09:30 hello\n", "2024-05-02 00:40", "\n\n  摘要\n第二行  \n\n"),
        "## 今日总览\n\n" + START + "\n生成时间：2024-05-02 00:40\n\n摘要\n第二行\n" + END + "\n\n- 09:30 hello\n");
    EXPECT_EQ(compose_summary_note("", "s", "a"), "## 今日总览\n\n" + START + "\n生成时间：s\n\na\n" + END + "\n");
}

TEST(ComposeSummary, ReplacesTheEarlierBlockAndConvertsOldRecords) {
    std::string once = compose_summary_note("- 09:30 hello\n", "s1", "旧摘要");
    // The first block is replaced rather than stacked, and records added since are converted as in
    // the prompt.
    std::string twice = compose_summary_note(once + "- 10:00 later\n原文：\n> 引用\n", "s2", "新摘要");
    EXPECT_EQ(twice, "## 今日总览\n\n" + START + "\n生成时间：s2\n\n新摘要\n" + END +
                         "\n\n- 09:30 hello\n- 10:00 **later**\n  > 引用\n");
}

TEST(ComposeSummary, FrontMatterStaysOnTheFirstLine) {
    const std::string fm = "---\ntitle: 日记\ntags: [daily]\n---\n";
    std::string once = compose_summary_note(fm + "- 09:30 hello\n", "s1", "一");
    EXPECT_EQ(once, fm + "## 今日总览\n\n" + START + "\n生成时间：s1\n\n一\n" + END + "\n\n- 09:30 hello\n");
    std::string twice = compose_summary_note(once, "s2", "二");
    EXPECT_EQ(twice, fm + "## 今日总览\n\n" + START + "\n生成时间：s2\n\n二\n" + END + "\n\n- 09:30 hello\n");
    // Removing the block (as the today view does) keeps the front matter in front.
    EXPECT_EQ(remove_summary_blocks(twice), "---\ntitle: 日记\ntags: [daily]\n---\n\n- 09:30 hello");
    // A "---" line that is not the first line is no front matter.
    EXPECT_TRUE(compose_summary_note("x\n---\ny\n---\n", "s", "a").starts_with("## 今日总览"));
    // An unclosed fence is no front matter either.
    EXPECT_TRUE(compose_summary_note("---\ntitle: x\n", "s", "a").starts_with("## 今日总览"));
    // split_front_matter keeps CRLF line ends and accepts a closing fence with no line break after
    // it.
    EXPECT_EQ(split_front_matter("---\r\na: 1\r\n---\r\nbody").front_matter, "---\r\na: 1\r\n---\r\n");
    EXPECT_EQ(split_front_matter("---\na: 1\n---").front_matter, "---\na: 1\n---");
}

TEST(ComposeSummary, MarkerLinesOfTheAnswerAreLeftOut) {
    // Whole lines that are only a marker, even with spaces around them or in HTML-comment form,
    // are dropped; a marker inside a line of text stays.
    std::string answer =
        "第一\n" + END + "\n  " + START + "  \n<!-- fennick-daily-summary:end -->\n行内 " + END + " 保留\n最后";
    std::string note = compose_summary_note("- 09:30 x\n", "s", answer);
    EXPECT_EQ(note, "## 今日总览\n\n" + START + "\n生成时间：s\n\n第一\n行内 " + END + " 保留\n最后\n" + END +
                        "\n\n- 09:30 x\n");
    // The block can be removed again as a whole.
    EXPECT_EQ(remove_summary_blocks(note), "- 09:30 x");
    // An answer made only of marker lines cleans to the empty string.
    EXPECT_EQ(clean_summary_answer(START + "\n" + END), "");
}

TEST(SummaryOutcome, Texts) {
    struct Case {
        SummaryOutcome outcome;
        const char* text;
    };
    // Each kind has a fixed message; Done also carries the date it summarised.
    const Case cases[] = {
        {outcome(SummaryOutcomeKind::Busy), "整理正在进行中"},
        {outcome(SummaryOutcomeKind::Disabled), "每日汇总已关闭"},
        {outcome(SummaryOutcomeKind::AiDisabled), "AI 已关闭，无法整理"},
        {outcome(SummaryOutcomeKind::NotYetTime), "还没到自动整理时间"},
        {outcome(SummaryOutcomeKind::NoNoteFile), "今天还没有记录文件"},
        {outcome(SummaryOutcomeKind::AlreadySummarized), "今天已经整理过"},
        {outcome(SummaryOutcomeKind::NoRecords), "今天的记录为空，暂不整理"},
        {outcome(SummaryOutcomeKind::MissingApiKey), "缺少 DeepSeek API Key，无法整理"},
        {done_outcome("2024-05-01"), "已整理 2024-05-01"},
    };
    for (const auto& c : cases) EXPECT_EQ(summary_outcome_message(c.outcome), c.text);
}
