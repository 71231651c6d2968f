/*
 * Tests reading and writing of the settings JSON. parse_settings_json turns text into AppSettings,
 * or into a one-link error whose text names a line and column. write_settings_pretty and
 * settings_response_body write the same settings as indented and as compact text. A record is read
 * either as an object with exact keys, where unknown keys are skipped, or as a positional array.
 * When processors, daily_summary or an optional string are absent, they take defaults or nullopt.
 * The json::parse plus json::read_record path is also checked, including the parsed_value form,
 * whose errors carry no position.
 */
#include "settings/settings_json.hpp"

#include <gtest/gtest.h>

#include "settings/defaults.hpp"

namespace fennick {
namespace {

// Together with save_dir and tags, these fragments supply every member a minimal object needs to
// parse; the array-form test shows that the first four of the six fields are enough.
const std::string HOTKEYS = R"("hotkeys":{"show_capture":"A","quick_append_clipboard":"B"})";
const std::string AI = R"("ai":{"enabled":true,"model":"m","active_prompt_id":"p","prompts":[]})";

// A minimal settings object with `extra` members appended.
std::string settings_text(const std::string& extra = "") {
    // `extra` lands right after the ai member, before the closing brace, so it must begin with its
    // own comma, as every caller's fragment does.
    return R"({"save_dir":"/n",)" + HOTKEYS + R"(,"tags":[],)" + AI + extra + "}";
}

// On success this returns a marker that no expected substring can match, so a case that wrongly
// parses fails its find check instead of crashing on error().
std::string parse_error(std::string_view text) {
    auto r = parse_settings_json(text);
    if (r) return "(no error)";
    // A chain of exactly one link means the parser's message reaches the caller without any
    // wrapping context added.
    EXPECT_EQ(r.error().chain.size(), 1u);
    return r.error().full();
}

// The empty array's "6 elements" counts all AppSettings fields, including the optional processors
// and daily_summary.
TEST(SettingsJson, ReadingErrors) {
    struct Case {
        const char* name;
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"empty object", "{}", "missing field `save_dir` at line 1 column 2"},
        {"empty array", "[]", "invalid length 0, expected struct AppSettings with 6 elements at line 1 column 2"},
        {"byte-order mark", "\xEF\xBB\xBF" + settings_text(), "expected value at line 1 column 1"},
        {"trailing text", settings_text() + " x",
         "trailing characters at line 1 column " + std::to_string(settings_text().size() + 2)},
        {"repeated known key", settings_text(R"(,"tags":[])"), "duplicate field `tags`"},
        {"number among tags", R"({"save_dir":"/n","tags":[1]})",
         "invalid type: integer `1`, expected a string at line 1 column 26"},
        {"tags as an object", R"({"save_dir":"/n","tags":{}})",
         "invalid type: map, expected a sequence at line 1 column 25"},
        {"flag as a string", R"({"save_dir":"/n",)" + HOTKEYS + R"(,"tags":[],"ai":{"enabled":"true"}})",
         "invalid type: string \"true\", expected a boolean"},
        {"processors null", settings_text(R"(,"processors":null)"),
         "invalid type: null, expected struct ProcessorSettings"},
        {"daily summary null", settings_text(R"(,"daily_summary":null)"),
         "invalid type: null, expected struct DailySummarySettings"},
        {"processor description null", settings_text(R"(,"processors":{"items":[{"description":null}]})"),
         "invalid type: null, expected a string"},
        {"missing flag in the summary", settings_text(R"(,"daily_summary":{"run_after":"1"})"),
         "missing field `enabled`"},
        {"prompt array too short",
         R"({"save_dir":"/n",)" + HOTKEYS +
             R"(,"tags":[],"ai":{"enabled":true,"model":"m","active_prompt_id":"p","prompts":[["a","b",null]]}})",
         "invalid length 3, expected struct PromptTemplate with 4 elements"},
        {"hotkeys array too long", R"({"save_dir":"/n","hotkeys":["a","b","c"]})", "trailing characters"},
        {"comment", "// x\n" + settings_text(), "expected value at line 1 column 1"},
        {"comma before a bracket", R"({"save_dir":"/n","tags":["a",]})", "trailing comma"},
        {"raw control character", "{\"save_dir\":\"a\tb\"}", "control character"},
        {"top level string", R"("x")", "invalid type: string \"x\", expected struct AppSettings"},
    };
    // Each case runs the parse three times, the extra calls only feeding the failure message, so a
    // case must fail the same way every time.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Expectations are substrings, so a case may state only the stable start of a message and
        // leave the position out.
        EXPECT_NE(parse_error(c.text).find(c.error), std::string::npos) << parse_error(c.text);
        if (c.error.find(" at line ") == std::string::npos) {
            EXPECT_NE(parse_error(c.text).find(" at line 1 column "), std::string::npos) << parse_error(c.text);
        }
    }
}

TEST(SettingsJson, MistypedApiKeyIsNotEchoed) {
    // The three values are a number, a boolean and an array, each wrong for a string field. The
    // checks require a generic "invalid type" message that never repeats the number or the array's
    // text.
    for (const std::string value : {"12345678901", "true", "[\"sk-in-a-list\"]"}) {
        const std::string text = R"({"save_dir":"/n",)" + HOTKEYS + R"(,"tags":[],"ai":{"enabled":true,"api_key":)" +
                                 value + R"(,"model":"m","active_prompt_id":"p","prompts":[]}})";
        const std::string err = parse_error(text);
        SCOPED_TRACE(err);
        EXPECT_TRUE(err.starts_with("invalid type: ")) << err;
        EXPECT_NE(err.find(", expected a string at line 1 column "), std::string::npos);
        EXPECT_EQ(err.find("12345678901"), std::string::npos);
        EXPECT_EQ(err.find("sk-in-a-list"), std::string::npos);
        // The same text goes through the two-step path, so a read_record error built without the
        // text also keeps the number out.
        auto v = json::parse(text);
        ASSERT_TRUE(v);
        EXPECT_EQ(json::read_record<AppSettings>(*v).error().full().find("12345678901"), std::string::npos);
    }
}

TEST(SettingsJson, LimitsRefuseHostileInput) {
    // Two hundred nested arrays inside an unknown key go past the nesting limit, even though
    // unknown values are otherwise skipped.
    std::string deep = settings_text(R"(,"junk":)" + std::string(200, '[') + std::string(200, ']'));
    EXPECT_NE(parse_error(deep).find("recursion limit exceeded"), std::string::npos);
    // The junk string alone is MAX_SETTINGS_BYTES long, so the whole text is strictly larger than
    // the bound.
    std::string big = settings_text(R"(,"junk":")" + std::string(MAX_SETTINGS_BYTES, 'x') + "\"");
    EXPECT_NE(parse_error(big).find("exceeds the limit"), std::string::npos);
}

TEST(SettingsJson, AbsentOptionalPartsTakeTheirDefaults) {
    auto r = parse_settings_json(settings_text());
    ASSERT_TRUE(r) << r.error().full();
    EXPECT_EQ(r->processors, default_processor_settings());
    EXPECT_EQ(r->daily_summary, default_daily_summary_settings());
    // A missing api_key stays nullopt and is not filled with a default string.
    EXPECT_FALSE(r->ai.api_key.has_value());
    // Written back, both parts are there in full.
    const std::string out = write_settings_pretty(*r);
    // The writer always emits both optional parts, so a file read without them gains them in full
    // on the next save.
    EXPECT_NE(out.find("\"processors\": {"), std::string::npos);
    EXPECT_NE(out.find("\"method_summary\""), std::string::npos);
    EXPECT_NE(out.find("\"run_after\": \"00:10\""), std::string::npos);
}

TEST(SettingsJson, ProcessorPartsMayBeEmpty) {
    // Both an empty object and an empty array yield a default ProcessorTemplate, since each member
    // of the template may be absent.
    auto r = parse_settings_json(settings_text(R"(,"processors":{"items":[{}, []]})"));
    ASSERT_TRUE(r) << r.error().full();
    // With no default ids given, both default processor ids come back as "auto".
    EXPECT_EQ(r->processors.default_manual_processor_id, "auto");
    EXPECT_EQ(r->processors.default_quick_append_processor_id, "auto");
    ASSERT_EQ(r->processors.items.size(), 2u);
    EXPECT_EQ(r->processors.items[0], ProcessorTemplate{});
    EXPECT_FALSE(r->processors.items[0].enabled);
    EXPECT_EQ(r->processors.items[1], ProcessorTemplate{});

    auto empty = parse_settings_json(settings_text(R"(,"processors":{})"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->processors.items.empty());
}

TEST(SettingsJson, NullAndAbsentOptionalStrings) {
    const std::string prompts =
        R"("prompts":[{"id":"a","name":"n","body":"b"},{"id":"a","name":"n","description":null,"body":"b"},{"id":"a","name":"n","description":"","body":"b"}])";
    struct Case {
        std::string api_key_member;
        std::optional<std::string> expected;
    };
    // An absent api_key and an explicit null both read as nullopt, while an empty string stays a
    // present, empty value.
    const Case cases[] = {{"", std::nullopt}, {R"("api_key":null,)", std::nullopt}, {R"("api_key":"",)", ""}};
    for (const auto& c : cases) {
        const std::string text = R"({"save_dir":"/n",)" + HOTKEYS + R"(,"tags":[],"ai":{"enabled":true,)" +
                                 c.api_key_member + R"("model":"m","active_prompt_id":"p",)" + prompts + "}}";
        auto r = parse_settings_json(text);
        ASSERT_TRUE(r) << r.error().full();
        EXPECT_EQ(r->ai.api_key, c.expected);
        ASSERT_EQ(r->ai.prompts.size(), 3u);
        EXPECT_FALSE(r->ai.prompts[0].description.has_value());
        EXPECT_FALSE(r->ai.prompts[1].description.has_value());
        EXPECT_EQ(r->ai.prompts[2].description, std::optional<std::string>(""));
        const std::string compact = settings_response_body(*r);
        // The compact writer keeps this distinction: nullopt is written as null and an empty
        // string as "", so a round trip does not merge the two.
        EXPECT_NE(compact.find(c.expected ? R"("api_key":"")" : R"("api_key":null)"), std::string::npos);
        EXPECT_NE(compact.find(R"("description":null)"), std::string::npos);
    }
}

TEST(SettingsJson, KeysAreExactAndUnknownKeysSkipped) {
    // Key matching is case-sensitive: "Save_Dir" does not count as save_dir, so the required field
    // is reported missing.
    EXPECT_NE(parse_error(R"({"Save_Dir":"/n"})").find("missing field `save_dir`"), std::string::npos);
    // An unknown key with a wrongly typed value and one with a nested structure are both skipped
    // without a type check, and neither is written back.
    auto r = parse_settings_json(settings_text(R"(,"Save_Dir":1,"extra":{"deep":[1,{"x":null}]})"));
    ASSERT_TRUE(r) << r.error().full();
    EXPECT_EQ(r->save_dir, "/n");
    EXPECT_EQ(write_settings_pretty(*r).find("extra"), std::string::npos);
    // An escaped key is the same key.
    auto escaped = parse_settings_json(R"({"save\u005fdir":"/e",)" + HOTKEYS + R"(,"tags":[],)" + AI + "}");
    ASSERT_TRUE(escaped) << escaped.error().full();
    EXPECT_EQ(escaped->save_dir, "/e");
}

TEST(SettingsJson, ArrayForm) {
    // In array form, fields are taken by position: hotkeys has two entries, tags one, and ai five,
    // with prompts given as four-element arrays where null leaves description empty.
    auto four = parse_settings_json(R"(["/n",["A","B"],["t"],[true,null,"m","p",[["id","n",null,"b"]]]])");
    ASSERT_TRUE(four) << four.error().full();
    EXPECT_EQ(four->hotkeys.quick_append_clipboard, "B");
    EXPECT_EQ(four->ai.prompts[0].body, "b");
    EXPECT_FALSE(four->ai.prompts[0].description.has_value());
    EXPECT_EQ(four->processors, default_processor_settings());
    EXPECT_EQ(four->daily_summary, default_daily_summary_settings());

    // ProcessorSettings takes at most three positions, so a fourth element is reported as trailing
    // characters.
    EXPECT_NE(parse_error(settings_text(R"(,"processors":["x","y",[],[]])")).find("trailing characters"),
              std::string::npos);
    // A short array fills only the leading fields; here "x" sets the manual id and the
    // quick-append id keeps "auto".
    auto short_procs = parse_settings_json(settings_text(R"(,"processors":["x"])"));
    ASSERT_TRUE(short_procs) << short_procs.error().full();
    EXPECT_EQ(short_procs->processors.default_manual_processor_id, "x");
    EXPECT_EQ(short_procs->processors.default_quick_append_processor_id, "auto");
}

TEST(SettingsJson, ParsedValueErrorsCarryNoPosition) {
    // As a command argument arrives: parsed, then handed over without places.
    auto arg = [](std::string_view text) {
        auto v = json::parse(text);
        EXPECT_TRUE(v) << text;
        // parsed_value hands over the tree without source positions, as an argument arrives. If
        // the parse fails, an empty Value stands in, so the lambda still returns.
        return json::parsed_value(v ? std::move(*v) : json::Value{});
    };
    auto r = json::read_record<AppSettings>(arg(R"(["/n",["A","B","C"]])"));
    ASSERT_FALSE(r);
    // On this path an extra array element is reported as an invalid length rather than as trailing
    // characters, and with no position.
    EXPECT_EQ(r.error().full(), "invalid length 3, expected fewer elements in array");

    EXPECT_EQ(json::read_record<AppSettings>(arg("{}")).error().full(), "missing field `save_dir`");
    EXPECT_EQ(json::read_record<AppSettings>(arg(R"({"save_dir":1})")).error().full(),
              "invalid type: integer `1`, expected a string");

    // The compact body of the defaults is read back through the position-free path and compared
    // whole.
    auto back = json::read_record<AppSettings>(arg(settings_response_body(default_app_settings())));
    ASSERT_TRUE(back) << back.error().full();
    EXPECT_EQ(*back, default_app_settings());
}

// Builds settings that exercise the writers: non-ASCII text, a slash, a null description, control
// characters in a prompt body, and a processor whose string fields are left empty.
AppSettings sample_settings() {
    AppSettings s;
    s.save_dir = "/notes/文档";
    s.hotkeys = {"Ctrl+Alt+J", "Ctrl+Alt+V"};
    s.tags = {"思想", "a/b"};
    s.ai.enabled = true;
    s.ai.api_key = "sk-1";
    s.ai.model = "m";
    s.ai.active_prompt_id = "p1";
    s.ai.prompts = {PromptTemplate{"p1", "P", std::nullopt, "a\nb\"\\\b\f\r\t\x01\x1f"}};
    ProcessorTemplate item;
    item.id = "x";
    item.enabled = true;
    s.processors = {"auto", "none", {item}};
    s.daily_summary = {false, "07:30"};
    return s;
}

TEST(SettingsJson, PrettyAndCompactBytes) {
    const std::string pretty = R"({
  "save_dir": "/notes/文档",
  "hotkeys": {
    "show_capture": "Ctrl+Alt+J",
    "quick_append_clipboard": "Ctrl+Alt+V"
  },
  "tags": [
    "思想",
    "a/b"
  ],
  "ai": {
    "enabled": true,
    "api_key": "sk-1",
    "model": "m",
    "active_prompt_id": "p1",
    "prompts": [
      {
        "id": "p1",
        "name": "P",
        "description": null,
        "body": "a\nb\"\\\b\f\r\t\u0001\u001f"
      }
    ]
  },
  "processors": {
    "default_manual_processor_id": "auto",
    "default_quick_append_processor_id": "none",
    "items": [
      {
        "id": "x",
        "name": "",
        "description": "",
        "enabled": true,
        "default_tags": [],
        "output_heading": "",
        "model_provider": "",
        "model": "",
        "prompt": ""
      }
    ]
  },
  "daily_summary": {
    "enabled": false,
    "run_after": "07:30"
  }
})";
    // The pretty form indents by two spaces, puts ": " between key and value, and writes non-ASCII
    // and "/" unescaped. It also writes every ProcessorTemplate member, even empty ones.
    EXPECT_EQ(write_settings_pretty(sample_settings()), pretty);
    const std::string compact =
        R"({"save_dir":"/notes/文档","hotkeys":{"show_capture":"Ctrl+Alt+J","quick_append_clipboard":"Ctrl+Alt+V"},"tags":["思想","a/b"],"ai":{"enabled":true,"api_key":"sk-1","model":"m","active_prompt_id":"p1","prompts":[{"id":"p1","name":"P","description":null,"body":"a\nb\"\\\b\f\r\t\u0001\u001f"}]},"processors":{"default_manual_processor_id":"auto","default_quick_append_processor_id":"none","items":[{"id":"x","name":"","description":"","enabled":true,"default_tags":[],"output_heading":"","model_provider":"","model":"","prompt":""}]},"daily_summary":{"enabled":false,"run_after":"07:30"}})";
    // The compact form has the same members in the same order, with no whitespace between tokens.
    EXPECT_EQ(settings_response_body(sample_settings()), compact);
}

TEST(SettingsJson, RoundTripInBothForms) {
    // Both the sample and the defaults must survive both writers and compare equal after reading
    // back.
    for (const auto& s : {sample_settings(), default_app_settings()}) {
        auto pretty = parse_settings_json(write_settings_pretty(s));
        ASSERT_TRUE(pretty) << pretty.error().full();
        EXPECT_EQ(*pretty, s);
        auto compact = parse_settings_json(settings_response_body(s));
        ASSERT_TRUE(compact) << compact.error().full();
        EXPECT_EQ(*compact, s);
    }
}

}  // namespace
}  // namespace fennick
