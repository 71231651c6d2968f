#pragma once
// The one tag rule, and topic labels suggested from a fixed table of keywords.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fennick {

struct KeywordTagGroup {
    std::string_view label;
    std::vector<std::string_view> keywords;
};

// Nine groups; their order decides which labels survive the limit of three.
const std::vector<KeywordTagGroup>& keyword_tag_groups();
inline constexpr size_t MAX_KEYWORD_TAGS = 3;
// "截图", "代码", "错误", "剪贴板": keyword tags are inserted before the first of them.
inline constexpr std::array<std::string_view, 4> SOURCE_TAGS = {"截图", "代码", "错误", "剪贴板"};

// Trimmed, leading "#" removed, trimmed again; nullopt when empty or holding white space.
std::optional<std::string> normalize_tag(std::string_view tag);

// Labels of the groups the text mentions, in group order.
std::vector<std::string> keyword_tags(std::string_view text);

// One group's step of keyword_tags.
void add_keyword_label(std::vector<std::string>& labels, std::string_view text, std::string_view label,
                       const std::vector<std::string_view>& keywords);

// Up to three keyword tags of `text` merged into `tags`, before the first source tag.
std::vector<std::string> merge_keyword_tags(std::vector<std::string> tags, std::string_view text);

}  // namespace fennick
