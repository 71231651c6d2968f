/*
 * Checks render_prompt, which fills {{content}}, {{date}}, {{time}}, {{tags}} and {{source_type}}
 * in a template body from a note record and a date string. A placeholder is recognised only as an
 * exact lowercase name between {{ and the first }} after it. Anything else is copied verbatim.
 */
#include "ai/prompt.hpp"

#include <gtest/gtest.h>

#include "note_records.hpp"

using namespace fennick;
using fennick::testing::record_of;

TEST(RenderPrompt, FillsEveryPlaceholder) {
    NoteRecord r = record_of("  第一行\n第二行  ", {"#科研", " 科研 ", "有 空格", "", "方法"}, SourceType::clipboard);
    // Content is inserted untrimmed. Tags are rendered with a # prefix and joined by spaces, with
    // normalised duplicates, blank tags and tags containing spaces dropped; an empty tag list
    // renders as nothing.
    EXPECT_EQ(render_prompt("日期：{{date}}\n时间：{{time}}\n\n原文：\n{{content}}", r, "2024-05-01"),
              "日期：2024-05-01\n时间：09:30\n\n原文：\n  第一行\n第二行  ");
    EXPECT_EQ(render_prompt("标签：{{tags}} 来源：{{source_type}}", r, "d"), "标签：#科研 #方法 来源：clipboard");
    EXPECT_EQ(render_prompt("标签：{{tags}}", record_of("x"), "d"), "标签：");
    EXPECT_EQ(render_prompt("{{source_type}}", record_of("x", {}, SourceType::error_log), "d"), "error_log");
}

TEST(RenderPrompt, CandidatesRunToTheFirstClosing) {
    // The content itself contains {{time}}, which shows that substituted text is never scanned
    // again.
    NoteRecord r = record_of("C{{time}}");
    struct Case {
        const char* body;
        const char* out;
    };
    // A candidate runs from {{ to the first }}, so "{{x {{content}}" is one unknown name and is
    // copied as is, and "{{{content}}}" fails because its name starts with {.
    const Case cases[] = {
        {"{{unknown}} {{}}", "{{unknown}} {{}}"},
        {"a {{content", "a {{content"},
        {"{{content}}{{content}}", "C{{time}}C{{time}}"},
        {"{{ content }} {{Content}}", "{{ content }} {{Content}}"},
        {"{{x {{content}}", "{{x {{content}}"},
        {"{{{content}}}", "{{{content}}}"},
        {"}} {{time}} }}", "}} 09:30 }}"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(render_prompt(c.body, r, "d"), c.out) << c.body;
}
