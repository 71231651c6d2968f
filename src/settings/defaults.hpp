#pragma once
// Default settings, the built-in prompt template and the seven built-in processors.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/shared_facts.hpp"
#include "settings/settings_records.hpp"

namespace fennick {

// Ends every built-in prompt; starts with two line feeds so that appending leaves one blank line.
inline constexpr std::string_view TABLE_FORMAT_RULES =
    "\n\n表格格式要求：输出标准 Markdown 表格；列名要短，优先 2-6 个汉字；单元格尽量保持单行，必要换行用 "
    "<br>；每格内容具体、克制，不要堆长段落。";

// The first part of the built-in template's body.
inline constexpr std::string_view LONG_CONTENT_PROMPT =
    "请只处理下面这一段内容，不要假设你看到了整篇日记。\n\n日期：{{date}}\n时间：{{time}}\n来源：{{source_type}}\n"
    "标签：{{tags}}\n\n原文：\n{{content}}\n\n请输出 Markdown "
    "表格，字段包含：原文类型、核心观点、关键事实、可行动作、相关标签、后续问题。";

inline constexpr std::string_view LONG_CONTENT_PROMPT_ID = "long-content-default";

// The built-in processors' ids: "none" and "auto" choose (no processor, or one by the content);
// the other five have prompts of their own.
inline constexpr std::string_view NONE_PROCESSOR_ID = shared_facts::NONE_PROCESSOR.id;
inline constexpr std::string_view AUTO_PROCESSOR_ID = shared_facts::AUTO_PROCESSOR.id;
inline constexpr std::string_view THOUGHT_CARD_ID = "thought_card";
inline constexpr std::string_view ACTION_BREAKDOWN_ID = "action_breakdown";
inline constexpr std::string_view RESEARCH_QUESTION_ID = "research_question";
inline constexpr std::string_view ARTICLE_MATERIAL_ID = "article_material";
inline constexpr std::string_view METHOD_SUMMARY_ID = "method_summary";
inline constexpr std::array<std::string_view, 5> BUILT_IN_PROMPT_PROCESSOR_IDS = {
    THOUGHT_CARD_ID, ACTION_BREAKDOWN_ID, RESEARCH_QUESTION_ID, ARTICLE_MATERIAL_ID, METHOD_SUMMARY_ID};

// Each builds a new value on every call.
AppSettings default_app_settings();
HotkeySettings default_hotkey_settings();
AiSettings default_ai_settings();
PromptTemplate default_prompt_template();  // "long-content-default"
ProcessorSettings default_processor_settings();
std::vector<ProcessorTemplate> default_processors();
DailySummarySettings default_daily_summary_settings();
// Documents, else local app data, else the profile folder, else the working folder, else ".";
// then "Fennick". Not created here.
std::string default_save_dir();

}  // namespace fennick
