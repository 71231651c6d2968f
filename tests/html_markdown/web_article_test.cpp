// A copied web article as Linux browsers put it on the clipboard: a document with a style sheet
// and a script in its head, the copied part between fragment markers, a table inside.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "html_markdown/html_fragment.hpp"
#include "html_markdown/html_to_markdown.hpp"
#include "test_support.hpp"

namespace fennick {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(WebArticle, ConvertsToMarkdownWithItsTable) {
    const std::string html =
        testing::read_file(std::filesystem::path(__FILE__).parent_path() / "fixtures" / "web_article.html");
    ASSERT_GT(html.size(), 150'000u);
    const auto md = html_to_markdown(pick_html_fragment(html));
    ASSERT_TRUE(md.has_value());
    EXPECT_THAT(*md, HasSubstr("# Notes on keeping a daily capture habit"));
    EXPECT_THAT(*md, HasSubstr("## Section 1: "));
    EXPECT_THAT(*md, HasSubstr("| Tool | Captures/day | Notes |\n| --- | --- | --- |\n| "));
    EXPECT_THAT(*md, HasSubstr(" \\| extra |"));
    EXPECT_THAT(*md, HasSubstr("](https://example.org/"));
    EXPECT_THAT(*md, HasSubstr("[Example](https://example.org)"));
    EXPECT_THAT(*md, Not(HasSubstr("font-family")));
    EXPECT_THAT(*md, Not(HasSubstr("dataLayer")));
    EXPECT_THAT(*md, Not(HasSubstr("<span")));
    EXPECT_THAT(*md, Not(HasSubstr("\n\n\n")));
}

}  // namespace
}  // namespace fennick
