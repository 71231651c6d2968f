/*
 * Checks json::Record, the per-type tables that read_record and write_record go through. Each test
 * struct has a record_table overload, found through std::type_identity, that lists its fields in
 * order with a rule for an absent key: required, optional, or defaulted with an optional filler. A
 * Forms value decides whether the record may also be read from an array holding its fields in
 * table order. Values parsed from text carry line and column, so their errors name a place; values
 * passed through parsed_value carry none. The tests pin down the exact error wording, duplicate
 * keys, array forms, defaults, and a write-then-read round trip.
 */
#include <gtest/gtest.h>

#include "common/json_record.hpp"

namespace fennick {
namespace {

using json::Absent;
using json::field;

// Small records, one rule each.
struct Content {
    std::string content;
};
struct Tags {
    std::vector<std::string> tags;
};
struct MaybeContent {
    std::optional<std::string> content;
};
struct Named {
    std::string a;
    std::string c;
};
// Required, optional and defaulted rows, with a nested record and a list of them.
struct Item {
    std::string id;
    std::optional<std::string> note;
    bool on = true;
    std::string mode;
};
struct Box {
    Content head;
    std::vector<Item> items;
};

// The function-local static is built once on the first call and returned by reference, so the
// table outlives every read that uses it.
const json::Record<Content>& record_table(std::type_identity<Content>) {
    static const json::Record<Content> t{
        "struct Content", json::Forms::object_only, {field<&Content::content>("content")}};
    return t;
}
const json::Record<Tags>& record_table(std::type_identity<Tags>) {
    static const json::Record<Tags> t{"struct Tags", json::Forms::object_only, {field<&Tags::tags>("tags")}};
    return t;
}
const json::Record<MaybeContent>& record_table(std::type_identity<MaybeContent>) {
    static const json::Record<MaybeContent> t{
        "struct MaybeContent", json::Forms::object_only, {field<&MaybeContent::content>("content", Absent::optional)}};
    return t;
}
const json::Record<Named>& record_table(std::type_identity<Named>) {
    static const json::Record<Named> t{
        "struct Named", json::Forms::object_only, {field<&Named::a>("a"), field<&Named::c>("c")}};
    return t;
}
const json::Record<Item>& record_table(std::type_identity<Item>) {
    static const json::Record<Item> t{
        "struct Item",
        json::Forms::object_or_array,
        {field<&Item::id>("id"), field<&Item::note>("note", Absent::optional),
         field<&Item::on>("on", Absent::defaulted),  // T{} holds true
         field<&Item::mode>("mode", Absent::defaulted, [](Item& r) { r.mode = "auto"; })}};
    return t;
}
const json::Record<Box>& record_table(std::type_identity<Box>) {
    static const json::Record<Box> t{"struct Box",
                                     json::Forms::object_or_array,
                                     {field<&Box::head>("head"), field<&Box::items>("items", Absent::defaulted)}};
    return t;
}

// A parse failure is reported to the test and yields an empty Value, so the read that follows
// fails instead of the helper stopping.
json::Value text(std::string_view s) {
    auto v = json::parse(s);
    EXPECT_TRUE(v.ok()) << s;
    return v.ok() ? std::move(*v) : json::Value{};
}
json::Value parsed(std::string_view s) { return json::parsed_value(text(s)); }

TEST(JsonRecord, FieldErrorsNameKeyAndPlace) {
    const json::Value v = text(R"({"content": 1})");
    auto missing = json::read_record<Tags>(v);
    ASSERT_FALSE(missing.ok());
    // Tags needs the key tags, and the error places it at column 14, the end of the object.
    EXPECT_EQ(missing.error().message(), "missing field `tags` at line 1 column 14");
    auto wrong = json::read_record<Content>(v);
    ASSERT_FALSE(wrong.ok());
    EXPECT_EQ(wrong.error().message(), "invalid type: integer `1`, expected a string at line 1 column 13");
    EXPECT_EQ(json::read_record<Tags>(text(R"({"tags": ["a", false]})")).error().message(),
              "invalid type: boolean `false`, expected a string at line 1 column 20");
}

TEST(JsonRecord, RepeatedKeysFailOnlyWhereRead) {
    const json::Value v = text(R"({"x": 1, "x": 2, "content": "a", "content": "b"})");
    // Only a key that the table reads may not repeat; the repeated x goes unnoticed, and even an
    // optional field fails on a duplicate.
    EXPECT_EQ(json::read_record<Content>(v).error().message(), "duplicate field `content` at line 1 column 45");
    EXPECT_EQ(json::read_record<MaybeContent>(v).error().message(), "duplicate field `content` at line 1 column 45");
    EXPECT_TRUE(json::read_record<Tags>(text(R"({"x": 1, "x": 2, "tags": []})")).ok());
}

TEST(JsonRecord, ParsedValuesCarryNoPlace) {
    const json::Value p = parsed(R"({"b": {"z": 1}, "a": "first", "a": 2})");
    // After parsed_value the later "a" stands in for the earlier one, so the read fails on the
    // type of 2 and not on a duplicate, and no place is given.
    EXPECT_EQ(json::read_record<Named>(p).error().message(), "invalid type: integer `2`, expected a string");
    EXPECT_EQ(json::read_record<Named>(parsed(R"({"a": "x"})")).error().message(), "missing field `c`");
}

struct FormCase {
    const char* name;
    const char* json;
    bool from_text;
    const char* error;  // nullptr: reads
};
void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

class JsonRecordForms : public ::testing::TestWithParam<FormCase> {};

TEST_P(JsonRecordForms, Reads) {
    const FormCase& c = GetParam();
    // from_text picks between text with places and a parsed value without them, which is why only
    // some of the expected messages end in a line and column.
    auto r = json::read_record<Box>(c.from_text ? text(c.json) : parsed(c.json));
    if (c.error == nullptr) {
        EXPECT_TRUE(r.ok()) << r.error().message();
    } else {
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message(), c.error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonRecordForms,
    ::testing::Values(
        FormCase{"object", R"({"head":{"content":"h"},"items":[{"id":"a"}]})", true, nullptr},
        FormCase{"array_of_fields", R"([{"content":"h"},[["a",null,false,"m"]]])", true, nullptr},
        FormCase{"defaulted_may_end_an_array", R"([{"content":"h"}])", true, nullptr},
        FormCase{"optional_needs_its_element", R"([{"content":"h"},[["a"]]])", true,
                 "invalid length 1, expected struct Item with 4 elements at line 1 column 23"},
        FormCase{"surplus_from_text", R"([{"content":"h"},[],"x"])", true, "trailing characters at line 1 column 21"},
        FormCase{"surplus_from_parsed", R"([{"content":"h"},[],3])", false,
                 "invalid length 3, expected fewer elements in array"},
        FormCase{"object_only_refuses_arrays", R"([["h"]])", true,
                 "invalid type: sequence, expected struct Content at line 1 column 2"},
        FormCase{"null_is_no_record", R"({"head":null})", false, "invalid type: null, expected struct Content"},
        FormCase{"null_is_no_defaulted_value", R"({"head":{"content":""},"items":[{"id":"","on":null}]})", false,
                 "invalid type: null, expected a boolean"},
        FormCase{"first_fault_in_member_order", R"({"items":5,"head":null})", true,
                 "invalid type: integer `5`, expected a sequence at line 1 column 10"},
        FormCase{"missing_reported_in_table_order", R"({"items":[{}]})", false, "missing field `id`"}));

TEST(JsonRecord, AbsentFieldsTakeTheirRowsValues) {
    auto r = json::read_record<Item>(parsed(R"({"id":"x"})"));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->note, std::nullopt);
    EXPECT_TRUE(r->on);
    EXPECT_EQ(r->mode, "auto");
    // ["x",null] fills id and note; on and mode are left off and take their defaults, so mode is
    // "auto".
    auto short_array = json::read_record<Item>(parsed(R"(["x",null])"));
    ASSERT_TRUE(short_array.ok());
    EXPECT_EQ(short_array->mode, "auto");
}

TEST(JsonRecord, ShortArraysNameTheCountOfTheTable) {
    EXPECT_EQ(json::read_record<Box>(text("[]")).error().message(),
              "invalid length 0, expected struct Box with 2 elements at line 1 column 2");
    const json::Record<Content> one{"struct One", json::Forms::object_or_array, {field<&Content::content>("content")}};
    EXPECT_EQ(json::read_record(parsed("[]"), one).error().message(),
              "invalid length 0, expected struct One with 1 element");
}

TEST(JsonRecord, WritesEveryKeyInTableOrderAndReadsItBack) {
    // Every key is written in table order, so an empty note is written as null.
    const Box box{{"h"}, {Item{"a", std::nullopt, false, "m"}, Item{"b", "n", true, ""}}};
    const std::string written = json::to_compact(json::write_record(box));
    EXPECT_EQ(written, R"({"head":{"content":"h"},"items":[{"id":"a","note":null,"on":false,"mode":"m"},)"
                       R"({"id":"b","note":"n","on":true,"mode":""}]})");
    auto back = json::read_record<Box>(text(written));
    ASSERT_TRUE(back.ok());
    // Writing the value that was read back gives the same text again, so nothing is lost in the
    // round trip.
    EXPECT_EQ(json::to_compact(json::write_record(*back)), written);
}

}  // namespace
}  // namespace fennick
