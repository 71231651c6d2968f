/*
 * Checks the JSON module against fixed inputs. A parameterized table pairs each input with the
 * exact parse error it must give, or with none. Separate tests cover the nesting and byte limits,
 * how parsed_value settles duplicate keys and member order, and escape decoding. They also check
 * that quote writes the same bytes as the shared writer, and that writing keeps insertion order in
 * both compact and pretty form.
 */
#include <gtest/gtest.h>

#include "common/json.hpp"

using namespace fennick;

namespace {

struct ParseCase {
    const char* input;
    // A null error means the input must parse; otherwise parsing must fail with exactly this
    // message, position included.
    const char* error;  // nullptr: parses
};

class JsonParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(JsonParse, StrictReading) {
    const auto& c = GetParam();
    auto r = json::parse(c.input);
    if (c.error == nullptr) {
        EXPECT_TRUE(r.ok()) << r.error().full();
    } else {
        ASSERT_FALSE(r.ok()) << c.input;
        EXPECT_EQ(r.error().message(), c.error);
    }
}

// Duplicate keys are accepted by parse itself. Columns count from 1, as "{} x" failing at column 4
// shows, while an empty input reports column 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonParse,
    ::testing::Values(
        ParseCase{R"({"a": 1, "b": [true, null, "x"]})", nullptr}, ParseCase{"  {}  \n", nullptr},
        ParseCase{R"({"a": 1, "a": 2})", nullptr}, ParseCase{"{} x", "trailing characters at line 1 column 4"},
        ParseCase{"{\n\"a\": }", "expected value at line 2 column 6"},
        ParseCase{"{\"a\": 1", "EOF while parsing an object at line 1 column 7"},
        ParseCase{"", "EOF while parsing a value at line 1 column 0"},
        ParseCase{"\"\xff\"", "invalid unicode code point at line 1 column 2"},
        ParseCase{R"("\ud800")", "unexpected end of hex escape at line 1 column 7"},
        ParseCase{R"("\udc00")", "lone leading surrogate in hex escape at line 1 column 7"},
        ParseCase{"[1,]", "trailing comma at line 1 column 4"}, ParseCase{"01", "invalid number at line 1 column 1"},
        ParseCase{"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"}));

TEST(Json, DepthAndSizeAreCapped) {
    // Ten thousand opening brackets hit the nesting limit, and that is the error reported rather
    // than the missing closers.
    std::string deep(10000, '[');
    auto r = json::parse(deep);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().message().find("recursion limit exceeded"), std::string::npos);

    json::Limits small;
    // Four bytes is less than the six-byte input, so the byte cap alone rejects an otherwise valid
    // array.
    small.max_bytes = 4;
    EXPECT_FALSE(json::parse("[1, 2]", small).ok());
}

TEST(Json, ParsedValueKeepsLastKeySortedWithoutPlaces) {
    auto v = json::parse(R"({"b": {"z": 1, "y": [{"k": 1, "k": true}]}, "a": "first", "a": 2})");
    ASSERT_TRUE(v.ok());
    // The last duplicate wins ("a" is 2, the inner "k" is true), and members come out sorted by
    // key, both in nested objects and in objects inside arrays.
    const json::Value p = json::parsed_value(std::move(*v));
    ASSERT_EQ(p.members.size(), 2u);
    EXPECT_EQ(p.members[0].first, "a");
    EXPECT_EQ(p.members[1].first, "b");
    EXPECT_EQ(json::to_compact(json::to_json(p)), R"({"a":2,"b":{"y":[{"k":true}],"z":1}})");
}

TEST(Json, EscapesAndUtf8RoundTrip) {
    auto v = json::parse(R"("a\u00e9\ud83d\ude00\n\"中")");
    ASSERT_TRUE(v.ok());
    EXPECT_EQ(v->text, "a\xC3\xA9\xF0\x9F\x98\x80\n\"中");
    EXPECT_EQ(json::quote(v->text), "\"a\xC3\xA9\xF0\x9F\x98\x80\\n\\\"中\"");
}

// The escaper that hand-built replies use writes what the shared writer writes.
TEST(Json, QuoteWritesTheSharedWritersBytes) {
    std::string every_ascii;
    for (int c = 0; c < 0x80; ++c) every_ascii += static_cast<char>(c);
    for (const std::string& s : {every_ascii, std::string("中文 € 😀 \xEF\xBF\xBD"), std::string()}) {
        EXPECT_EQ(json::quote(s), json::to_compact(json::Json(s)));
    }
    std::string out = "[";
    json::append_quoted(out, "a\"b");
    EXPECT_EQ(out, "[\"a\\\"b\"");
    // Each byte that is no part of valid UTF-8 is one replacement character.
    EXPECT_EQ(json::quote("a\xe4\xb8z\xff"), "\"a\xEF\xBF\xBD\xEF\xBF\xBDz\xEF\xBF\xBD\"");
}

TEST(Json, WritingKeepsOrderPrettyAndCompact) {
    json::Json j = json::Json::object();
    j["z"] = 1;
    j["a"] = json::Json::array({"x", nullptr});
    j["e"] = json::Json::array();
    EXPECT_EQ(json::to_compact(j), R"({"z":1,"a":["x",null],"e":[]})");
    // Pretty form indents by two spaces and keeps an empty array on one line; parsing that text
    // back must give a value equal to the original.
    EXPECT_EQ(json::to_pretty(j), "{\n  \"z\": 1,\n  \"a\": [\n    \"x\",\n    null\n  ],\n  \"e\": []\n}");
    auto parsed = json::parse(json::to_pretty(j));
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(json::to_json(*parsed), j);
}

}  // namespace
