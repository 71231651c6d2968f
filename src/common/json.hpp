#pragma once
// Strict JSON for records: our own reader (repeated keys, trailing text, depth and size are
// checked, every value knows its place for error texts) and nlohmann's ordered_json for writing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.hpp"

namespace fennick::json {

using Json = nlohmann::ordered_json;  // keeps declared key order when writing

struct Pos {
    size_t line = 1;    // 0: no place (a value that was not read from text)
    size_t column = 0;  // bytes consumed on the line
};
std::string describe(Pos p);  // "line 1 column 2"
// " at line 1 column 2", or nothing for a value without a place.
std::string at(Pos p);

enum class Kind { Null, Bool, Number, String, Array, Object };

struct Value {
    Kind kind = Kind::Null;
    bool boolean = false;
    std::string text;  // a string's contents, or a number's literal
    std::vector<Value> items;
    std::vector<std::pair<std::string, Value>> members;
    Pos start;  // just after the value's first byte
    Pos end;    // just after the value

    // The first member of that key (objects read by `parsed_value` hold each key once).
    const Value* find(std::string_view key) const;
    bool is_null() const { return kind == Kind::Null; }
};

struct Limits {
    size_t max_depth = 128;
    size_t max_bytes = SIZE_MAX;
};

// Parses one JSON value; white space only may follow it. Repeated keys are kept as written: a record
// reader (common/json_record.hpp) refuses a repeated key of its record, other keys may repeat.
Result<Value> parse(std::string_view text, const Limits& limits = {});

// The value as the shell hands parsed command arguments over: in every object the last occurrence of
// a key counts, members in ascending byte order of their keys, and no places in error texts.
Value parsed_value(Value v);

// serde-style description of a value for type errors: integer `1`, string "a", sequence, map…
std::string unexpected(const Value& v);
// "invalid type: {unexpected}, expected {what} at line L column C"
Error invalid_type(const Value& v, std::string_view what);

// Checks that `v` is an object; `what` names it for the error ("arguments").
Result<void> expect_object(const Value& v, std::string_view what);

// The parsed value as nlohmann JSON (key order kept).
Json to_json(const Value& v);

// Writing: pretty with two-space indentation, or compact; invalid UTF-8 is replaced, never thrown.
std::string to_pretty(const Json& j);
std::string to_compact(const Json& j);
// A JSON string literal for `s`, e.g. for an error text answered as a JSON string.
std::string quote(std::string_view s);
// The same literal appended to `out`, for writers that build a reply by hand: the bytes of the
// shared writer (the two-character escapes, "\u00xx" for other control characters, UTF-8 as it
// is), with each byte of invalid UTF-8 replaced by U+FFFD.
void append_quoted(std::string& out, std::string_view s);

}  // namespace fennick::json
