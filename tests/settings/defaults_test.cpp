/*
 * Pins the built-in defaults: the seven processors and their fields and prompt sizes, the
 * table-format paragraph and long-content prompt that make up the default template, the whole
 * default settings record, and the order of fallbacks for the default save folder. The fake known
 * folders are reset before each default is computed, so the save folder comes only from the
 * folders each test sets.
 */
#include "settings/defaults.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <filesystem>

#include "fakes/fake_known_folders.hpp"
#include "test_support.hpp"

namespace fennick {
namespace {

// Counts non-overlapping matches, because each search starts again after the whole needle: "aaaa"
// with needle "aa" gives 2.
size_t count_of(const std::string& hay, std::string_view needle) {
    size_t n = 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + needle.size())) ++n;
    return n;
}

TEST(Defaults, SevenBuiltInProcessorsInOrder) {
    const auto items = default_processors();
    ASSERT_EQ(items.size(), 7u);
    const std::vector<std::string> ids = {
        "none", "auto", "thought_card", "action_breakdown", "research_question", "article_material", "method_summary"};
    // Sizes are UTF-8 byte counts from `std::string::size`, not characters; the first two
    // processors have empty prompts.
    const std::vector<size_t> prompt_bytes = {0, 0, 456, 408, 438, 432, 426};
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(ids[i]);
        EXPECT_EQ(items[i].id, ids[i]);
        EXPECT_TRUE(items[i].enabled);
        EXPECT_EQ(items[i].model_provider, "deepseek");
        EXPECT_EQ(items[i].model, "deepseek-v4-flash");
        EXPECT_EQ(items[i].prompt.size(), prompt_bytes[i]);
        // "none" and "auto" carry no tags. The other five end with the table paragraph, and its
        // heading appears exactly once, so it was not appended twice.
        if (i < 2) {
            EXPECT_TRUE(items[i].default_tags.empty());
        } else {
            EXPECT_TRUE(items[i].prompt.ends_with(TABLE_FORMAT_RULES));
            EXPECT_EQ(count_of(items[i].prompt, "表格格式要求"), 1u);
        }
    }
    EXPECT_EQ(items[0].name, "不处理");
    EXPECT_EQ(items[1].output_heading, "AI 整理");
    EXPECT_EQ(items[6].default_tags, (std::vector<std::string>{"方法", "技巧"}));
}

TEST(Defaults, BuiltInTemplateAndConstants) {
    EXPECT_EQ(TABLE_FORMAT_RULES.size(), 196u);
    EXPECT_TRUE(TABLE_FORMAT_RULES.starts_with("\n\n表格格式要求："));
    EXPECT_EQ(LONG_CONTENT_PROMPT.size(), 313u);
    const auto t = default_prompt_template();
    EXPECT_EQ(t.id, "long-content-default");
    EXPECT_EQ(t.name, "长内容整理");
    EXPECT_EQ(t.description, std::optional<std::string>("把本次写入的长内容整理为原文保留和结构化表格。"));
    EXPECT_EQ(t.body.size(), 509u);
    // The body is the long-content prompt followed by the rules: 313 + 196 = 509 bytes, matching
    // the size checked above.
    EXPECT_EQ(t.body, std::string(LONG_CONTENT_PROMPT) + std::string(TABLE_FORMAT_RULES));
    EXPECT_EQ(count_of(t.body, "表格格式要求"), 1u);
}

TEST(Defaults, AppSettingsRecord) {
    // Resetting clears every fake folder, so only `documents` decides the save folder here.
    fake::known_folders() = {};
    fake::known_folders().documents = "/home/u/Documents";
    const auto s = default_app_settings();
    EXPECT_EQ(std::filesystem::path(s.save_dir), std::filesystem::path("/home/u/Documents/Fennick"));
    EXPECT_EQ(s.hotkeys, (HotkeySettings{"Ctrl+Alt+J", "Ctrl+Alt+V"}));
    EXPECT_EQ(s.tags, (std::vector<std::string>{"思想", "方法", "行为", "表达", "技巧", "科研"}));
    EXPECT_TRUE(s.ai.enabled);
    EXPECT_FALSE(s.ai.api_key.has_value());
    EXPECT_EQ(s.ai.model, "deepseek-v4-flash");
    EXPECT_EQ(s.ai.active_prompt_id, "long-content-default");
    ASSERT_EQ(s.ai.prompts.size(), 1u);
    EXPECT_EQ(s.ai.prompts[0], default_prompt_template());
    EXPECT_EQ(s.processors.default_manual_processor_id, "auto");
    EXPECT_EQ(s.processors.default_quick_append_processor_id, "auto");
    EXPECT_EQ(s.processors.items, default_processors());
    EXPECT_EQ(s.daily_summary, (DailySummarySettings{true, "00:10"}));
}

TEST(Defaults, SaveDirFallbackChain) {
    struct Case {
        const char* name;
        fake::KnownFolders folders;
        std::filesystem::path expected;
    };
    // The first folder is unset in every case. Of the next three, the first one present gets the
    // folder name appended, and the working folder is used when none is set.
    const Case cases[] = {
        {"documents first", {std::nullopt, "/d", "/l", "/p"}, "/d/Fennick"},
        {"then local app data", {std::nullopt, std::nullopt, "/l", "/p"}, "/l/Fennick"},
        {"then the profile", {std::nullopt, std::nullopt, std::nullopt, "/p"}, "/p/Fennick"},
        {"then the working folder", {}, std::filesystem::current_path() / "Fennick"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Whole-record assignment also clears folders set by the case before.
        fake::known_folders() = c.folders;
        EXPECT_EQ(std::filesystem::path(default_save_dir()), c.expected);
    }
}

TEST(Defaults, SaveDirIsRelativeWhenTheWorkingFolderIsGone) {
    FENNICK_SKIP_ON_WINDOWS("Windows never removes a process's working folder");
#ifndef _WIN32
    fake::known_folders() = {};
    const auto back = std::filesystem::current_path();
    {
        // The test moves into a temporary folder and deletes it, so the working folder can no
        // longer be resolved and the save folder becomes the relative "./Fennick".
        testing::TempDir dir;
        ASSERT_EQ(::chdir(dir.path.c_str()), 0);
        std::filesystem::remove(dir.path);
        EXPECT_EQ(default_save_dir(), "./Fennick");
        // The test changes back inside the block, before `TempDir`'s destructor tries to clean up
        // the deleted folder.
        ASSERT_EQ(::chdir(back.c_str()), 0);
    }
#endif
}

}  // namespace
}  // namespace fennick
