/*
 * Decides which processor template a text capture gets, and adds that processor's default tags.
 * resolve_processor trims the requested or default id. select_processor then handles "none", an
 * explicit id, or "auto"; for long content, "auto" picks the id of the first keyword rule that
 * matches, or the fallback id. find_processor accepts only an enabled item with a non-blank
 * prompt. prepare_record merges keyword tags first, then the default tags of a Found processor.
 */
#include "ai/processor_choice.hpp"

#include "common/text.hpp"
#include "note_format/tags.hpp"

namespace fennick {

const std::vector<AutoProcessorRule>& auto_processor_rules() {
    // Rules are tried in order and the first keyword hit wins. Content holding both "研究" and "下一步"
    // goes to the research-question processor, because that rule comes first.
    static const std::vector<AutoProcessorRule> rules = {
        {false, {"变量", "实验", "研究"}, RESEARCH_QUESTION_ID},
        {true, {"hypothesis", "method", "paper"}, RESEARCH_QUESTION_ID},
        {false, {"下一步", "待办", "计划", "应该", "行动"}, ACTION_BREAKDOWN_ID},
        {false, {"标题", "公众号", "读者", "表达", "开头", "段落"}, ARTICLE_MATERIAL_ID},
        {false, {"方法", "步骤", "技巧", "原则", "流程"}, METHOD_SUMMARY_ID},
    };
    return rules;
}

ProcessorChoice find_processor(const std::vector<ProcessorTemplate>& items, std::string_view id) {
    for (const auto& item : items) {
        // Disabled or blank-prompt items are skipped, so a later item with the same id can still
        // be found.
        if (item.id == id && item.enabled && !text::is_blank(item.prompt)) {
            return {ProcessorChoice::Kind::Found, item};
        }
    }
    // NotFound is kept apart from NoProcessor: an id was asked for but no usable item has it.
    return {ProcessorChoice::Kind::NotFound, std::nullopt};
}

namespace {

std::string_view auto_processor_id(std::string_view trimmed) {
    const std::string lowered = text::ascii_lower(trimmed);
    for (const auto& rule : auto_processor_rules()) {
        // Only lower-cased rules search the lowered copy, so "Paper" matches the second rule,
        // while the other rules search the trimmed text as it is.
        std::string_view searched = rule.lower_cased ? std::string_view(lowered) : trimmed;
        for (auto keyword : rule.keywords) {
            if (searched.find(keyword) != std::string_view::npos) return rule.processor_id;
        }
    }
    return AUTO_FALLBACK_PROCESSOR_ID;
}

}  // namespace

ProcessorChoice select_processor(const AppSettings& settings, const NoteRecord& record, std::string_view id) {
    if (id == NONE_PROCESSOR_ID) return {};
    if (id != AUTO_PROCESSOR_ID) return find_processor(settings.processors.items, id);
    std::string_view trimmed = text::trim(record.content);
    // The count is in Unicode scalars, not bytes: 100 Chinese characters (300 bytes) get no
    // processor, and 101 do.
    if (text::scalar_count(trimmed) < AUTO_MIN_CHARACTERS) return {};
    // The fallback id must also pass find_processor, so a disabled fallback gives NotFound.
    return find_processor(settings.processors.items, auto_processor_id(trimmed));
}

ResolvedProcessor resolve_processor(const AppSettings& settings, const NoteRecord& record,
                                    const std::optional<std::string>& processor_id) {
    std::string_view id = text::trim(processor_id ? std::string_view(*processor_id)
                                                  : std::string_view(settings.processors.default_manual_processor_id));
    // An id that is blank after trimming gives NoProcessor here, as "none" does.
    if (id.empty() || id == NONE_PROCESSOR_ID) return {};
    return {select_processor(settings, record, id), id == AUTO_PROCESSOR_ID};
}

std::vector<std::string> add_processor_tags(std::vector<std::string> tags,
                                            const std::optional<ProcessorTemplate>& processor) {
    if (!processor) return tags;
    for (const auto& tag : processor->default_tags) {
        auto normalized = normalize_tag(tag);
        if (!normalized) continue;
        bool present = false;
        for (const auto& existing : tags) {
            auto n = normalize_tag(existing);
            if (n && *n == *normalized) {
                present = true;
                break;
            }
        }
        // The tag is appended in its original form. Because it then sits in `tags`, a later
        // default tag that normalises the same is skipped too.
        if (!present) tags.push_back(tag);
    }
    return tags;
}

NoteRecord prepare_record(NoteRecord record, const ResolvedProcessor& processor) {
    // Keyword tags go in first, so a processor default tag equal to one of them is not added a
    // second time.
    record.tags = merge_keyword_tags(std::move(record.tags), record.content);
    record.tags = add_processor_tags(std::move(record.tags), processor.choice.kind == ProcessorChoice::Kind::Found
                                                                 ? processor.choice.processor
                                                                 : std::nullopt);
    return record;
}

}  // namespace fennick
