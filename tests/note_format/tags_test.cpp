/*
 * Checks the tag rules: how normalize_tag cleans a tag, which keyword groups keyword_tags finds,
 * when add_keyword_label skips a label, and where merge_keyword_tags places new tags among the
 * existing ones.
 */
#include <gtest/gtest.h>

#include "note_format/tags.hpp"

namespace fennick {
namespace {

using Tags = std::vector<std::string>;

TEST(NormalizeTag, Table) {
    struct Case {
        std::string in;
        std::optional<std::string> out;
    };
    // White space is Unicode's (U+0085 is, U+FEFF is not). frontend/src/lib/capture.test.ts runs the
    // pages' tag rule over this table too.
    const Case cases[] = {
        {"  ##科研 ", "科研"},        {"# 科研", "科研"},    {"科研#", "科研#"},      {"#", std::nullopt},
        {"", std::nullopt},           {"   ", std::nullopt}, {"科 研", std::nullopt}, {"科\u3000研", std::nullopt},
        {"科研\u3000", "科研"},       {"＃科研", "＃科研"},  {"\t#a\n", "a"},         {"\u0085#科研", "科研"},
        {"\uFEFF科研", "\uFEFF科研"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_tag(c.in), c.out) << c.in;
}

// Tags come in group order, one per group, and one keyword can match several groups. English
// keywords match in any case, but only with single spaces and ASCII letters.
TEST(KeywordTags, GroupOrderAndOverlaps) {
    EXPECT_EQ(keyword_tags("研究方法的下一步想法"), (Tags{"科研", "方法", "行为", "思想"}));
    EXPECT_EQ(keyword_tags("承诺"), (Tags{"机制设计", "合作"}));
    EXPECT_EQ(keyword_tags("机制设计"), (Tags{"机制设计", "方法"}));
    EXPECT_EQ(keyword_tags("Game Theory"), (Tags{"博弈论"}));
    EXPECT_EQ(keyword_tags("GAME THEORY"), (Tags{"博弈论"}));
    EXPECT_EQ(keyword_tags("game  theory"), Tags{});
    EXPECT_EQ(keyword_tags("Ｇａｍｅ Ｔｈｅｏｒｙ"), Tags{});
    EXPECT_EQ(keyword_tags("承诺书"), (Tags{"机制设计", "合作"}));
    EXPECT_EQ(keyword_tags(""), Tags{});
}

// The label is skipped when an existing label normalises to it ('#科研' matches '科研'). It is also
// skipped when none of the keywords is in the text. Otherwise it is appended as given.
TEST(AddKeywordLabel, SkipsLabelPresentByNormalisation) {
    Tags labels{"#科研"};
    add_keyword_label(labels, "实验", "科研", {"实验"});
    EXPECT_EQ(labels, Tags{"#科研"});
    add_keyword_label(labels, "实验", "方法", {"方法"});
    EXPECT_EQ(labels, Tags{"#科研"});
    add_keyword_label(labels, "方法", "方法", {"方法"});
    EXPECT_EQ(labels, (Tags{"#科研", "方法"}));
}

TEST(MergeKeywordTags, Table) {
    struct Case {
        Tags tags;
        std::string text;
        Tags out;
    };
    // New tags go before the first source tag ('剪贴板', '#截图'), or at the end when there is none,
    // and existing tags stay as written. The first text matches four groups yet three tags are
    // added.
    const Case cases[] = {
        {{}, "研究方法的下一步想法", {"科研", "方法", "行为"}},
        {{"#科研"}, "实验方法的计划和技巧", {"#科研", "方法", "行为", "技巧"}},
        {{"灵感", "剪贴板"}, "方法和计划", {"灵感", "方法", "行为", "剪贴板"}},
        {{"#截图", "a", "代码"}, "论文", {"科研", "#截图", "a", "代码"}},
        {{"a b", " "}, "论文", {"a b", " ", "科研"}},
        {{"x"}, "", {"x"}},
        {{"x"}, "nothing here", {"x"}},
    };
    for (const auto& c : cases) EXPECT_EQ(merge_keyword_tags(c.tags, c.text), c.out) << c.text;
}

}  // namespace
}  // namespace fennick
