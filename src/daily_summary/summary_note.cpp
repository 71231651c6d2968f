/*
 * Builds the summary prompt from a note, and rebuilds the note with a summary block on top. Both
 * paths split off front matter first and pass the body through clean_note_body. Earlier summary
 * blocks therefore never reach the prompt, and in the rewritten note they are replaced rather than
 * stacked.
 */
#include "daily_summary/summary_note.hpp"

#include "common/text.hpp"
#include "note_format/legacy_records.hpp"
#include "note_format/summary_block.hpp"

namespace fennick {
namespace {

// The first "{}" takes the date, the final "{}" the cleaned note text.
constexpr std::string_view SUMMARY_PROMPT_TEMPLATE =
    "请只总结 {} 这一天的 Markdown 记录，不要假设你看到了其他日期。\n"
    "\n"
    "输出 Markdown，必须包含这五段，段落标题照抄：\n"
    "### 总览表\n"
    "用标准 Markdown 表格，列为：维度、内容。维度只保留：今日主线、关键词、关键想法。\n"
    "### 重点摘录\n"
    "用标准 Markdown 表格，列为：高亮原文、分析。选出 3 段你认为当天最重要的原文，原文必须来自记录本身，放在 ==高亮== 中；分析写它为什么重要、隐含判断或后续价值，每段控制在 1-2 句。\n"
    "### 行动清单\n"
    "用 1-5 条短项目符号，写具体可执行动作；没有就写“- 暂无”。\n"
    "### 后续问题\n"
    "用 1-5 条短项目符号，写值得追问的问题；没有就写“- 暂无”。\n"
    "### 主题分组\n"
    "用 1-6 条短项目符号，格式为“**主题名**：一句话说明”，优先识别垂直主题，如博弈论、机制设计、合作、AI 产品护城河、科研、表达。\n"
    "内容要克制、可扫读，不要把长句都塞进表格。\n"
    "\n"
    "原始记录：\n"
    "{}";

// A fence may end in "\r" because lines are split on '\n' alone.
bool is_fence(std::string_view line) { return line == "---" || line == "---\r"; }

std::string clean_note_body(std::string_view body) { return normalize_legacy_records(remove_summary_blocks(body)); }

}  // namespace

std::string summary_prompt(std::string_view date, std::string_view cleaned_note) {
    // The date fills the first "{}". The text up to the template's last two characters is copied,
    // which drops the closing "{}" in favour of the note, so the template must end with "{}".
    const std::string_view t = SUMMARY_PROMPT_TEMPLATE;
    const size_t first = t.find("{}");
    std::string out;
    out.reserve(t.size() + date.size() + cleaned_note.size());
    out.append(t.substr(0, first));
    out.append(date);
    out.append(t.substr(first + 2, t.size() - 2 - (first + 2)));
    out.append(cleaned_note);
    return out;
}

FrontMatterSplit split_front_matter(std::string_view note) {
    size_t eol = note.find('\n');
    // A note with no line break at all, or whose first line is not a fence, has no front matter.
    if (eol == std::string_view::npos || !is_fence(note.substr(0, eol))) return {{}, note};
    size_t pos = eol + 1;
    while (pos < note.size()) {
        size_t end = note.find('\n', pos);
        std::string_view line = note.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        if (is_fence(line)) {
            // "---\ntitle: x\n---\nhi" gives front matter "---\ntitle: x\n---\n" and body "hi". A
            // closing fence on the last line with no '\n' leaves the body empty.
            size_t stop = end == std::string_view::npos ? note.size() : end + 1;
            return {note.substr(0, stop), note.substr(stop)};
        }
        if (end == std::string_view::npos) break;
        pos = end + 1;
    }
    // Without a closing fence, the opening line counts as body text too.
    return {{}, note};
}

std::optional<std::string> build_summary_prompt(std::string_view date, std::string_view note) {
    std::string cleaned = clean_note_body(split_front_matter(note).body);
    if (text::is_blank(cleaned)) return std::nullopt;
    return summary_prompt(date, cleaned);
}

std::string compose_summary_note(std::string_view note, std::string_view stamp, std::string_view answer) {
    FrontMatterSplit split = split_front_matter(note);
    std::string out(split.front_matter);
    // Needed only when the closing fence was the note's last line with no line break.
    if (!out.empty() && out.back() != '\n') out += '\n';
    out += format_summary_block(stamp, answer);
    std::string rest = clean_note_body(split.body);
    if (!rest.empty()) {
        out += "\n\n";
        out += rest;
    }
    out += "\n";
    return out;
}

}  // namespace fennick
