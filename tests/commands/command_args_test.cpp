/*
 * Checks that command arguments, parsed as JSON, are read into the save-request structs with exact
 * error text for each kind of bad input, and that a save result is written as compact JSON. parsed
 * turns text into the json::Value the readers take. The table-driven TextRequestErrors suite
 * covers accepted and refused shapes of a text request, and the named tests check the fields that
 * come out for the text, image and clipboard-image requests and for the result body.
 */
#include "commands/command_args.hpp"

#include <gtest/gtest.h>

namespace fennick {
namespace {

// A parse failure marks the test failed and returns a default json::Value, so the reader still
// runs on that value instead of the code dereferencing a failed result.
json::Value parsed(std::string_view text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v.ok()) << text;
    return v.ok() ? json::parsed_value(std::move(*v)) : json::Value{};
}

struct ReadCase {
    const char* name;
    std::string json;
    // An empty error means the request must be read without error; otherwise the reader must fail
    // with exactly this message.
    std::string error;  // empty: reads
};
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class TextRequestErrors : public ::testing::TestWithParam<ReadCase> {};

TEST_P(TextRequestErrors, Reads) {
    auto r = read_save_text_request(parsed(GetParam().json));
    if (GetParam().error.empty()) {
        EXPECT_TRUE(r.ok()) << r.error().message();
    } else {
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message(), GetParam().error);
    }
}

// In the content_number case, tags comes first in the text and is also the wrong type, yet the
// reported error is the one for content. source_type takes either a string or a single-key map
// whose value is null. The array form takes exactly four positional elements, so a length of 3 and
// a length of 5 are each refused with their own message.
const ReadCase text_cases[] = {
    {"minimal", R"({"content":"a","tags":[],"source_type":"text"})", ""},
    {"missing_source_type", R"({"content":"a","tags":[]})", "missing field `source_type`"},
    {"missing_content_and_tags_names_content", R"({"source_type":"text"})", "missing field `content`"},
    {"content_number_before_tags_in_key_order", R"({"tags":"x","content":5,"source_type":"text"})",
     "invalid type: integer `5`, expected a string"},
    {"unknown_variant_capital", R"({"content":"","tags":[],"source_type":"Text"})",
     "unknown variant `Text`, expected one of `text`, `clipboard`, `screenshot`, `image`, `code`, `error_log`"},
    {"unknown_variant_dash", R"({"content":"","tags":[],"source_type":"error-log"})",
     "unknown variant `error-log`, expected one of `text`, `clipboard`, `screenshot`, `image`, `code`, `error_log`"},
    {"unknown_variant_empty", R"({"content":"","tags":[],"source_type":""})",
     "unknown variant ``, expected one of `text`, `clipboard`, `screenshot`, `image`, `code`, `error_log`"},
    {"variant_as_unit_map", R"({"content":"","tags":[],"source_type":{"code":null}})", ""},
    {"variant_map_with_value", R"({"content":"","tags":[],"source_type":{"code":1}})",
     "invalid type: integer `1`, expected unit"},
    {"variant_empty_map", R"({"content":"","tags":[],"source_type":{}})",
     "invalid value: map, expected map with a single key"},
    {"variant_null", R"({"content":"","tags":[],"source_type":null})", "invalid type: null, expected string or map"},
    {"tags_holding_number", R"({"content":"","tags":[1],"source_type":"text"})",
     "invalid type: integer `1`, expected a string"},
    {"tags_null", R"({"content":"","tags":null,"source_type":"text"})", "invalid type: null, expected a sequence"},
    {"processor_id_number", R"({"content":"","tags":[],"source_type":"text","processor_id":3})",
     "invalid type: integer `3`, expected a string"},
    {"unknown_keys_ignored", R"({"content":"","tags":[],"source_type":"text","extra":{"x":[1]}})", ""},
    {"array_form", R"(["c",[],"text",null])", ""},
    {"array_too_short", R"(["c",[],"text"])", "invalid length 3, expected struct SaveTextRequest with 4 elements"},
    {"array_too_long", R"(["c",[],"text",null,1])", "invalid length 5, expected fewer elements in array"},
    {"request_null", "null", "invalid type: null, expected struct SaveTextRequest"},
    {"request_string", R"("x")", "invalid type: string \"x\", expected struct SaveTextRequest"},
};

INSTANTIATE_TEST_SUITE_P(Cases, TextRequestErrors, ::testing::ValuesIn(text_cases),
                         [](const ::testing::TestParamInfo<ReadCase>& i) { return std::string(i.param.name); });

// An absent processor_id and a null one both read as no value, while an empty string stays a
// present, empty value. Content keeps its spaces and duplicate tags are kept as given.
TEST(SaveTextRequest, ProcessorIdAbsentNullAndEmpty) {
    auto absent = read_save_text_request(parsed(R"({"content":" x ","tags":["a","a"],"source_type":"error_log"})"));
    ASSERT_TRUE(absent.ok());
    EXPECT_EQ(absent->content, " x ");
    EXPECT_EQ(absent->tags, (std::vector<std::string>{"a", "a"}));
    EXPECT_EQ(absent->source_type, SourceType::error_log);
    EXPECT_FALSE(absent->processor_id.has_value());
    auto null = read_save_text_request(parsed(R"({"content":"","tags":[],"source_type":"text","processor_id":null})"));
    ASSERT_TRUE(null.ok());
    EXPECT_FALSE(null->processor_id.has_value());
    auto empty =
        read_save_text_request(parsed(R"({"content":"","tags":[],"source_type":{"code":null},"processor_id":""})"));
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty->processor_id, std::optional<std::string>(""));
    EXPECT_EQ(empty->source_type, SourceType::code);
}

// source_type and content are not fields of the image request, so they are ignored even with
// values that would be invalid elsewhere. A missing note is still refused.
TEST(SaveImageRequest, OtherKeysIgnoredAndNoteRequired) {
    auto r = read_save_image_request(
        parsed(R"({"source_type":"bogus","content":7,"source_file_path":"/a.png","note":"n","tags":["t"]})"));
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r->source_file_path, "/a.png");
    auto missing = read_save_image_request(parsed(R"({"source_file_path":"/a.png","tags":[]})"));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message(), "missing field `note`");
}

// A null note is a type error, not a missing field, and a null request names the clipboard-image
// struct in its message.
TEST(SaveClipboardImageRequest, NoteRequiredNullNoteAndNullRequest) {
    auto missing = read_save_clipboard_image_request(parsed(R"({"tags":[]})"));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message(), "missing field `note`");
    auto null_note = read_save_clipboard_image_request(parsed(R"({"note":null,"tags":[]})"));
    ASSERT_FALSE(null_note.ok());
    EXPECT_EQ(null_note.error().message(), "invalid type: null, expected a string");
    auto null_request = read_save_clipboard_image_request(parsed("null"));
    ASSERT_FALSE(null_request.ok());
    EXPECT_EQ(null_request.error().message(), "invalid type: null, expected struct SaveClipboardImageRequest");
    auto ok = read_save_clipboard_image_request(parsed(R"({"note":"","tags":[]})"));
    ASSERT_TRUE(ok.ok());
    EXPECT_FALSE(ok->processor_id.has_value());
}

// Backslashes are doubled as JSON escapes, non-ASCII text is written unescaped, and no spaces
// follow the separators.
TEST(SaveResultBody, CompactTwoMembersBackslashesDoubled) {
    EXPECT_EQ(save_result_body({R"(C:\notes\2024-01-02.md)", false}),
              R"({"file_path":"C:\\notes\\2024-01-02.md","ai_started":false})");
    EXPECT_EQ(save_result_body({"/n/日记.md", true}), R"({"file_path":"/n/日记.md","ai_started":true})");
}

}  // namespace
}  // namespace fennick
