/*
 * Checks how a processor is chosen for a note record and what follows from that choice.
 * resolve_processor maps an explicit id, a blank or absent id, or "auto" to one of three outcomes:
 * no processor, not found, or a found processor. prepare_record adds keyword tags and then
 * processor tags. build_ai_job makes a job only when AI is enabled, a key resolves and a usable
 * template exists. The helpers resolve the processor once and pass that one result both to job
 * building and to record preparation.
 */
#include "ai/processor_choice.hpp"

#include <gtest/gtest.h>

#include "ai/ai_job.hpp"
#include "common/text.hpp"
#include "note_records.hpp"
#include "settings/defaults.hpp"

using namespace fennick;
using fennick::testing::record_of;
using Kind = ProcessorChoice::Kind;

namespace {

// Gives default settings a settings-level key, so that a missing key does not stop job building in
// these tests.
AppSettings settings_with_key() {
    AppSettings s = default_app_settings();
    s.ai.api_key = "sk-settings";
    return s;
}

// Concatenates unit n times; an n of zero or less gives an empty string.
std::string repeat(std::string_view unit, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += unit;
    return out;
}

// A single-line text of `n` characters in all: the keyword, then neutral filler.
std::string long_text(std::string_view keyword, int n = 101) {
    std::string out(keyword);
    // The length is counted in Unicode scalars, not bytes, so a Chinese keyword counts one per
    // character: long_text("下一步") is 3 scalars plus 98 filler characters, 101 in all, one past the
    // 100-character case in ContentDecides.
    int have = static_cast<int>(text::scalar_count(keyword));
    return out + repeat("的", n - have);
}

// The job and the prepared record for a processor id, resolved once as a capture does.
std::optional<AiJob> job_for(const AppSettings& s, const NoteRecord& r, const std::optional<std::string>& id,
                             const std::optional<std::string>& fallback_key) {
    // The processor is resolved inside each call from the current settings, so a test can edit
    // settings between calls and see the change.
    return build_ai_job(s, r, resolve_processor(s, r, id), fallback_key);
}
NoteRecord prepared(const AppSettings& s, NoteRecord r, const std::optional<std::string>& id) {
    // The tags come from the same resolved processor a job would use; a blank id resolves to no
    // processor, which leaves keyword tags only.
    const ResolvedProcessor processor = resolve_processor(s, r, id);
    return prepare_record(std::move(r), processor);
}

// Flattens a resolution into one string so that table cases can compare it; the trailing "?"
// covers a kind value outside the enum.
std::string choice_name(const ResolvedProcessor& r) {
    switch (r.choice.kind) {
        case Kind::NoProcessor: return "none";
        case Kind::NotFound: return "not found";
        case Kind::Found: return r.choice.processor->id;
    }
    return "?";
}

}  // namespace

// Under "auto" the content alone picks the processor. Trimmed single-line content of at most 100
// characters gets neither processor nor job. Multi-line or code-like short content gets no
// processor but a job from the default template. A longer line picks by keyword, falling back to
// thought_card, and mixed-case English keywords still match.
TEST(AutoProcessor, ContentDecides) {
    struct Case {
        std::string content;
        std::string choice;  // processor id, "none" or "not found"
        std::string job;     // template id of the job, or "" for no job
    };
    const Case cases[] = {
        {"短的一行", "none", ""},
        {"  " + repeat("的", 100) + "\n ", "none", ""},  // exactly 100 after trimming
        {"第一行\n第二行", "none", "long-content-default"},
        {"x = 1;", "none", "long-content-default"},  // code-like
        {long_text(""), "thought_card", "thought_card"},
        {long_text("计划和研究"), "research_question", "research_question"},  // rule 1 before rule 3
        {long_text("Paper"), "research_question", "research_question"},
        {long_text("METHODs"), "research_question", "research_question"},
        {long_text("下一步"), "action_breakdown", "action_breakdown"},
        {long_text("开头"), "article_material", "article_material"},
        {long_text("流程"), "method_summary", "method_summary"},
    };
    AppSettings s = settings_with_key();
    for (const auto& c : cases) {
        NoteRecord r = record_of(c.content);
        EXPECT_EQ(choice_name(resolve_processor(s, r, std::string("auto"))), c.choice) << c.content;
        // was_auto is set for every auto resolution, including those that chose no processor.
        EXPECT_TRUE(resolve_processor(s, r, std::string("auto")).was_auto);
        auto job = job_for(s, r, std::string("auto"), std::nullopt);
        // A missing job compares as an empty template id, so "" in the table means no job.
        EXPECT_EQ(job ? job->template_.id : "", c.job) << c.content;
    }
}

// When the keyword rule under auto points at a disabled processor, the result is NotFound and no
// other processor stands in, so no job is built; the record is still tagged 方法.
TEST(AutoProcessor, UnusableRuleTargetIsNotFoundWithoutFallback) {
    AppSettings s = settings_with_key();
    for (auto& item : s.processors.items)
        if (item.id == "method_summary") item.enabled = false;
    // The second line makes the content multi-line, and the keyword rule still decides, so long
    // multi-line content is not treated like short multi-line content.
    NoteRecord r = record_of(long_text("流程") + "\n第二行");
    auto resolved = resolve_processor(s, r, std::string("auto"));
    EXPECT_EQ(resolved.choice.kind, Kind::NotFound);
    EXPECT_FALSE(job_for(s, r, std::string("auto"), std::nullopt));
    EXPECT_EQ(prepared(s, r, std::string("auto")).tags, std::vector<std::string>({"方法"}));
}

// Short multi-line content under auto uses the active prompt template; if active_prompt_id names
// no template, there is no job.
TEST(AutoProcessor, ShortMultiLineNeedsAMatchingActiveTemplate) {
    AppSettings s = settings_with_key();
    s.ai.active_prompt_id = "missing";
    EXPECT_FALSE(job_for(s, record_of("a\nb"), std::string("auto"), std::nullopt));
    s = settings_with_key();
    s.ai.model = "my-model";
    // With a valid active template, the job takes the default template, the settings model, the
    // settings key and a default provider and heading.
    auto job = job_for(s, record_of("a\nb"), std::string("auto"), std::nullopt);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->template_, default_prompt_template());
    EXPECT_EQ(job->model_provider, "deepseek");
    EXPECT_EQ(job->model, "my-model");
    EXPECT_EQ(job->output_heading, "AI 整理");
    EXPECT_EQ(job->api_key, "sk-settings");
}

// An absent id falls back to default_manual_processor_id. Ids are trimmed and then matched
// case-sensitively, so a blank id or "none" means no processor, while "Thought_card" and "NONE"
// are not found. No explicit id counts as auto.
TEST(ResolveProcessor, Ids) {
    AppSettings s = settings_with_key();
    s.processors.default_manual_processor_id = "thought_card";
    NoteRecord r = record_of("短");
    struct Case {
        std::optional<std::string> id;
        std::string choice;
    };
    const Case cases[] = {
        {std::nullopt, "thought_card"},
        {std::string("   "), "none"},
        {std::string(""), "none"},
        {std::string(" thought_card "), "thought_card"},
        {std::string("Thought_card"), "not found"},
        {std::string("NONE"), "not found"},
        {std::string("none"), "none"},
        {std::string("no_such"), "not found"},
    };
    for (const auto& c : cases) {
        auto resolved = resolve_processor(s, r, c.id);
        EXPECT_EQ(choice_name(resolved), c.choice) << c.id.value_or("<absent>");
        EXPECT_FALSE(resolved.was_auto);
    }
    // A blank default id behaves like "none".
    s.processors.default_manual_processor_id = "  ";
    EXPECT_EQ(choice_name(resolve_processor(s, r, std::nullopt)), "none");
}

// find_processor returns the first usable item with the id and passes over disabled ones, such as
// the inserted copy named "first". A whitespace-only prompt makes an item unusable. The reserved
// ids "none" and "auto" never match an item.
TEST(FindProcessor, FirstUsableItem) {
    std::vector<ProcessorTemplate> items = default_processors();
    ProcessorTemplate disabled = items[5];  // article_material
    disabled.enabled = false;
    disabled.name = "first";
    items.insert(items.begin(), disabled);
    auto found = find_processor(items, "article_material");
    ASSERT_EQ(found.kind, Kind::Found);
    EXPECT_NE(found.processor->name, "first");
    items[3].prompt = " \n\t ";  // thought_card, shifted by one
    ASSERT_EQ(items[3].id, "thought_card");
    EXPECT_EQ(find_processor(items, "thought_card").kind, Kind::NotFound);
    EXPECT_EQ(find_processor(items, "none").kind, Kind::NotFound);
    EXPECT_EQ(find_processor(items, "auto").kind, Kind::NotFound);
}

// Tags are compared with a leading # and surrounding spaces ignored, so "#思想" and "思想" are one
// tag. Empty tags and tags with inner spaces are not added. An added tag keeps its spelling, the
// first spelling wins among duplicates, and with no processor the tags pass through unchanged.
TEST(ProcessorTags, AddedByNormalisedComparison) {
    ProcessorTemplate p = default_processors()[2];
    p.default_tags = {"#思想", "思想", "有 空格", "", "技巧"};
    EXPECT_EQ(add_processor_tags({"思想"}, p), std::vector<std::string>({"思想", "技巧"}));
    p.default_tags = {"方法", "技巧"};
    EXPECT_EQ(add_processor_tags({"#方法"}, p), std::vector<std::string>({"#方法", "技巧"}));
    p.default_tags = {" #新 ", "新"};
    EXPECT_EQ(add_processor_tags({}, p), std::vector<std::string>({" #新 "}));
    EXPECT_EQ(add_processor_tags({"a"}, std::nullopt), std::vector<std::string>({"a"}));
}

// Tag preparation ignores whether AI is enabled: existing tags come first, then keyword tags from
// the content, then the processor's default tags. With AI off no job is built, even when a
// fallback key is given.
TEST(PrepareRecord, KeywordTagsThenProcessorTagsEvenWithAiOff) {
    AppSettings s = settings_with_key();
    s.ai.enabled = false;
    NoteRecord r = prepared(s, record_of("今天的想法", {"灵感"}), std::string("thought_card"));
    EXPECT_EQ(r.tags, std::vector<std::string>({"灵感", "思想"}));
    r = prepared(s, record_of("研究的步骤"), std::string("method_summary"));
    EXPECT_EQ(r.tags, std::vector<std::string>({"科研", "方法", "技巧"}));
    EXPECT_FALSE(job_for(s, r, std::string("method_summary"), std::string("sk-env")));
    // A blank id: keyword tags only.
    r = prepared(s, record_of("研究"), std::string(" "));
    EXPECT_EQ(r.tags, std::vector<std::string>({"科研"}));
}

// The settings key wins when it is non-blank after trimming; otherwise the trimmed fallback is
// used, and when both are blank or absent the result is nullopt.
TEST(ApiKey, SettingsThenFallbackTrimmed) {
    AppSettings s = default_app_settings();
    s.ai.api_key = "  sk-a \n";
    EXPECT_EQ(resolve_api_key(s, std::string("sk-b")), "sk-a");
    s.ai.api_key = "   ";
    EXPECT_EQ(resolve_api_key(s, std::string(" sk-b ")), "sk-b");
    EXPECT_EQ(resolve_api_key(s, std::string("  ")), std::nullopt);
    s.ai.api_key = std::nullopt;
    EXPECT_EQ(resolve_api_key(s, std::nullopt), std::nullopt);
}

// A job copies the processor's fields. A blank description becomes nullopt, while the prompt body,
// provider, empty model and blank heading are kept exactly as written. The key is the trimmed
// fallback because the settings key is blank.
TEST(AiJob, FromProcessor) {
    AppSettings s = default_app_settings();
    s.ai.api_key = " ";
    NoteRecord r = record_of("短");
    // No key anywhere: no job, though the tags were added.
    EXPECT_FALSE(job_for(s, r, std::string("thought_card"), std::nullopt));
    // Index 2 of the default items is thought_card.
    auto& item = s.processors.items[2];
    item.description = "  ";
    item.model_provider = "openai";
    item.model = "";
    item.output_heading = " ";
    item.prompt = "  {{content}}  ";
    auto job = job_for(s, r, std::string("thought_card"), std::string(" sk-env "));
    ASSERT_TRUE(job);
    EXPECT_EQ(job->template_.id, "thought_card");
    EXPECT_EQ(job->template_.name, item.name);
    EXPECT_EQ(job->template_.description, std::nullopt);
    EXPECT_EQ(job->template_.body, "  {{content}}  ");
    EXPECT_EQ(job->api_key, "sk-env");
    EXPECT_EQ(job->model_provider, "openai");
    EXPECT_EQ(job->model, "");
    EXPECT_EQ(job->output_heading, " ");
    item.description = "说明";
    EXPECT_EQ(job_for(s, r, std::string("thought_card"), std::string("k"))->template_.description, "说明");
    s.ai.enabled = false;
    EXPECT_FALSE(job_for(s, r, std::string("thought_card"), std::string("k")));
}
