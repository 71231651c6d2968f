/*
 * Normalizes tags and suggests topic labels. keyword_tags walks the nine groups in order, adding a
 * group's label once when any of its keywords appears in the text, ignoring ASCII case;
 * merge_keyword_tags then inserts up to three of those labels that the caller's tags lack, ahead
 * of the first source tag so that source tags stay last.
 */
#include "note_format/tags.hpp"

#include <algorithm>

#include "common/text.hpp"

namespace fennick {

const std::vector<KeywordTagGroup>& keyword_tag_groups() {
    // Built on the first call and kept; "承诺" is in two groups, so one text can earn both labels.
    static const std::vector<KeywordTagGroup> groups = {
        {"博弈论", {"博弈", "囚徒", "纳什", "game theory"}},
        {"机制设计", {"机制设计", "逆向选择", "筛选", "激励", "信号", "承诺"}},
        {"合作", {"合作", "协作", "信任", "承诺"}},
        {"科研", {"研究", "实验", "变量", "假设", "论文", "数据"}},
        {"方法", {"方法", "步骤", "原则", "流程", "框架", "机制"}},
        {"行为", {"行动", "下一步", "待办", "执行", "计划", "应该"}},
        {"表达", {"表达", "标题", "公众号", "读者", "段落", "话术"}},
        {"思想", {"想法", "思考", "判断", "理解", "复盘", "问题"}},
        {"技巧", {"技巧", "经验", "诀窍"}},
    };
    return groups;
}

std::optional<std::string> normalize_tag(std::string_view tag) {
    std::string_view t = text::trim(tag);
    while (!t.empty() && t.front() == '#') t.remove_prefix(1);
    t = text::trim(t);
    // "##x" and "# x" both give "x"; "a b" gives nullopt.
    if (t.empty() || text::contains_white_space(t)) return std::nullopt;
    return std::string(t);
}

namespace {

bool normalises_to(std::string_view tag, std::string_view label) {
    const auto n = normalize_tag(tag);
    return n && *n == label;
}

bool any_normalises_to(const std::vector<std::string>& tags, std::string_view label) {
    return std::any_of(tags.begin(), tags.end(), [&](const std::string& t) { return normalises_to(t, label); });
}

bool mentions(std::string_view text, const std::string& lower, std::string_view keyword) {
    // An exact byte match first serves the non-ASCII keywords; the lowercase comparison then
    // catches "Game Theory".
    if (text.find(keyword) != std::string_view::npos) return true;
    return lower.find(text::ascii_lower(keyword)) != std::string::npos;
}

void add_label(std::vector<std::string>& labels, std::string_view text, const std::string& lower,
               std::string_view label, const std::vector<std::string_view>& keywords) {
    const bool match =
        std::any_of(keywords.begin(), keywords.end(), [&](std::string_view k) { return mentions(text, lower, k); });
    // Existing labels are compared after normalization, so a label already present as "#label" is
    // not added again.
    if (match && !any_normalises_to(labels, label)) labels.emplace_back(label);
}

}  // namespace

void add_keyword_label(std::vector<std::string>& labels, std::string_view text, std::string_view label,
                       const std::vector<std::string_view>& keywords) {
    add_label(labels, text, text::ascii_lower(text), label, keywords);
}

std::vector<std::string> keyword_tags(std::string_view text) {
    std::vector<std::string> labels;
    const std::string lower = text::ascii_lower(text);  // once for all groups
    for (const auto& group : keyword_tag_groups()) add_label(labels, text, lower, group.label, group.keywords);
    return labels;
}

std::vector<std::string> merge_keyword_tags(std::vector<std::string> tags, std::string_view text) {
    size_t inserted = 0;
    for (const std::string& suggestion : keyword_tags(text)) {
        // Only insertions count toward the limit; a suggestion skipped as already present uses no
        // slot.
        if (inserted == MAX_KEYWORD_TAGS) break;
        if (any_normalises_to(tags, suggestion)) continue;
        // Searched again on each insertion, so every new label lands just before the first source
        // tag, after those inserted earlier; with no source tag it goes to the end.
        auto at = std::find_if(tags.begin(), tags.end(), [](const std::string& t) {
            const auto n = normalize_tag(t);
            return n && std::find(SOURCE_TAGS.begin(), SOURCE_TAGS.end(), *n) != SOURCE_TAGS.end();
        });
        tags.insert(at, suggestion);
        ++inserted;
    }
    return tags;
}

}  // namespace fennick
