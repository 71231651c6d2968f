/*
 * Builds the factory settings: the default hotkeys, one long-content prompt template, seven
 * built-in processors, the daily-summary time and a save folder chosen from the platform's known
 * folders. Each built-in prompt is a body with placeholders such as {{content}} and {{date}}, with
 * TABLE_FORMAT_RULES appended by with_table_rules. processor() fills the fields that every
 * built-in shares, and default_app_settings assembles the rest. migrate_settings relies on the
 * same ids and the same rules text when it upgrades loaded files.
 */
#include "settings/defaults.hpp"

#include <filesystem>
#include <system_error>

#include "common/shared_facts.hpp"
#include "common/text.hpp"
#include "common/utf8_path.hpp"
#include "platform/known_folders.hpp"

namespace fennick {
namespace {

// These are the byte lengths of the UTF-8 texts, fixed at compile time. Any edit to a prompt text
// stops the build until its count here is updated.
static_assert(TABLE_FORMAT_RULES.size() == 196);
static_assert(LONG_CONTENT_PROMPT.size() == 313);

// The five built-in processor bodies; each prompt is its body followed by TABLE_FORMAT_RULES.
constexpr std::string_view THOUGHT_CARD_BODY =
    "请只处理本次记录。保留原意，输出 Markdown 表格，字段为：核心观点、背景语境、为什么重要、可能反驳、后续问题。\n\n原文：\n{{content}}\n\n标签：{{tags}}\n来源：{{source_type}}\n日期：{{date}}\n时间：{{time}}";
constexpr std::string_view ACTION_BREAKDOWN_BODY =
    "请只处理本次记录。输出 Markdown 表格，字段为：目标、下一步行动、依赖、风险。\n\n原文：\n{{content}}\n\n标签：{{tags}}\n来源：{{source_type}}\n日期：{{date}}\n时间：{{time}}";
constexpr std::string_view RESEARCH_QUESTION_BODY =
    "请只处理本次记录。输出 Markdown 表格，字段为：研究问题、假设、变量或概念、可能方法、相关关键词。\n\n原文：\n{{content}}\n\n标签：{{tags}}\n来源：{{source_type}}\n日期：{{date}}\n时间：{{time}}";
constexpr std::string_view ARTICLE_MATERIAL_BODY =
    "请只处理本次记录。输出 Markdown 表格，字段为：可能标题、主旨、可用段落、支撑例子、读者角度。\n\n原文：\n{{content}}\n\n标签：{{tags}}\n来源：{{source_type}}\n日期：{{date}}\n时间：{{time}}";
constexpr std::string_view METHOD_SUMMARY_BODY =
    "请只处理本次记录。输出 Markdown 表格，字段为：方法名称、适用情境、步骤、常见错误、例子。\n\n原文：\n{{content}}\n\n标签：{{tags}}\n来源：{{source_type}}\n日期：{{date}}\n时间：{{time}}";

// The five bodies are fixed the same way. Each CJK character is three bytes in UTF-8, so these
// numbers are not character counts.
static_assert(THOUGHT_CARD_BODY.size() == 260);
static_assert(ACTION_BREAKDOWN_BODY.size() == 212);
static_assert(RESEARCH_QUESTION_BODY.size() == 242);
static_assert(ARTICLE_MATERIAL_BODY.size() == 236);
static_assert(METHOD_SUMMARY_BODY.size() == 230);

// Every built-in processor uses these, and default_ai_settings also uses the model.
constexpr std::string_view DEFAULT_PROVIDER = "deepseek";
constexpr std::string_view DEFAULT_MODEL = "deepseek-v4-flash";

// A body ending in {{time}} becomes {{time}}, two line feeds, then the rules, so one blank line
// separates the two parts.
std::string with_table_rules(std::string_view body) {
    std::string out(body);
    out += TABLE_FORMAT_RULES;
    return out;
}

// Every built-in starts enabled, with the default provider and model. none and auto pass an empty
// prompt and no tags. migrate_settings leaves those prompts empty, because it appends rules only
// to non-blank prompts of the five listed ids.
ProcessorTemplate processor(std::string_view id, std::string_view name, std::string_view description,
                            std::string_view heading, std::vector<std::string> tags, std::string prompt) {
    ProcessorTemplate p;
    p.id = id;
    p.name = name;
    p.description = description;
    p.enabled = true;
    p.default_tags = std::move(tags);
    p.output_heading = heading;
    p.model_provider = DEFAULT_PROVIDER;
    p.model = DEFAULT_MODEL;
    p.prompt = std::move(prompt);
    return p;
}

}  // namespace

HotkeySettings default_hotkey_settings() {
    return HotkeySettings{std::string(shared_facts::SHOW_CAPTURE_DEFAULT_HOTKEY),
                          std::string(shared_facts::QUICK_APPEND_CLIPBOARD_DEFAULT_HOTKEY)};
}

PromptTemplate default_prompt_template() {
    PromptTemplate t;
    t.id = LONG_CONTENT_PROMPT_ID;
    t.name = "长内容整理";
    t.description = "把本次写入的长内容整理为原文保留和结构化表格。";
    // The body already holds the rules marker, so migrate_settings appends nothing to a template
    // loaded unchanged.
    t.body = with_table_rules(LONG_CONTENT_PROMPT);
    return t;
}

AiSettings default_ai_settings() {
    AiSettings ai;
    ai.enabled = true;
    // Absent, not empty: fill_api_key_from_store asks the credential store only when no key is
    // present, and an empty string would win over the store.
    ai.api_key = std::nullopt;
    ai.model = DEFAULT_MODEL;
    // This must equal the id of the one template pushed below.
    ai.active_prompt_id = LONG_CONTENT_PROMPT_ID;
    ai.prompts.push_back(default_prompt_template());
    return ai;
}

std::vector<ProcessorTemplate> default_processors() {
    std::vector<ProcessorTemplate> items;
    items.reserve(7);
    // none and auto come first, with their ids and names taken from shared_facts.
    items.push_back(
        processor(NONE_PROCESSOR_ID, shared_facts::NONE_PROCESSOR.name, "只保存原文，不调用 AI。", "原文", {}, ""));
    items.push_back(processor(AUTO_PROCESSOR_ID, shared_facts::AUTO_PROCESSOR.name,
                              "根据当前内容自动选择合适的处理方式。", "AI 整理", {}, ""));
    items.push_back(processor(THOUGHT_CARD_ID, "思想卡片", "把反思、判断、概念整理成可复用思想卡片。", "思想卡片",
                              {"思想"}, with_table_rules(THOUGHT_CARD_BODY)));
    items.push_back(processor(ACTION_BREAKDOWN_ID, "行动拆解", "把计划、承诺、待办想法整理成下一步行动。", "行动拆解",
                              {"行为"}, with_table_rules(ACTION_BREAKDOWN_BODY)));
    items.push_back(processor(RESEARCH_QUESTION_ID, "科研问题", "把科研想法、论文摘录、实验念头整理成研究问题。",
                              "科研问题", {"科研"}, with_table_rules(RESEARCH_QUESTION_BODY)));
    items.push_back(processor(ARTICLE_MATERIAL_ID, "文章素材", "把表达片段、论点、例子整理成可写作素材。", "文章素材",
                              {"表达"}, with_table_rules(ARTICLE_MATERIAL_BODY)));
    items.push_back(processor(METHOD_SUMMARY_ID, "方法论总结", "把技巧、步骤、原则整理成可复用方法。", "方法论总结",
                              {"方法", "技巧"}, with_table_rules(METHOD_SUMMARY_BODY)));
    return items;
}

ProcessorSettings default_processor_settings() {
    // Both the manual and the quick-append defaults start on auto. The JSON reader and
    // migrate_settings fall back to the same id for missing or blank values.
    return ProcessorSettings{std::string(AUTO_PROCESSOR_ID), std::string(AUTO_PROCESSOR_ID), default_processors()};
}

// migrate_settings also writes "00:10" literally for a blank time, so the two must agree.
DailySummarySettings default_daily_summary_settings() { return DailySummarySettings{true, "00:10"}; }

std::string default_save_dir() {
    std::filesystem::path base;
    if (auto p = platform::documents_dir()) {
        base = *p;
    } else if (auto p = platform::local_app_data_dir()) {
        base = *p;
    } else if (auto p = platform::profile_dir()) {
        base = *p;
    } else {
        // The error_code overload does not throw. On a failure or an empty result, "." is used.
        std::error_code ec;
        base = std::filesystem::current_path(ec);
        if (ec || base.empty()) base = ".";
    }
    // A documents folder <docs> yields <docs>/Fennick. Only the path is computed.
    return path_text(base / "Fennick");
}

AppSettings default_app_settings() {
    AppSettings s;
    s.save_dir = default_save_dir();
    s.hotkeys = default_hotkey_settings();
    s.tags.assign(shared_facts::DEFAULT_TAGS.begin(), shared_facts::DEFAULT_TAGS.end());
    s.ai = default_ai_settings();
    s.processors = default_processor_settings();
    s.daily_summary = default_daily_summary_settings();
    return s;
}

}  // namespace fennick
