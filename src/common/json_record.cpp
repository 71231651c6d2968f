/*
 * Converts parsed Values into record fields and builds the errors a record reader reports: each
 * read_value checks the kind before copying, and each error builder places its message with at(),
 * which prints nothing for values without a place.
 */
#include "common/json_record.hpp"

namespace fennick::json {

Result<void> read_value(const Value& v, std::string& out) {
    if (v.kind != Kind::String) return invalid_type(v, "a string");
    out = v.text;
    return {};
}

Result<void> read_value(const Value& v, bool& out) {
    if (v.kind != Kind::Bool) return invalid_type(v, "a boolean");
    out = v.boolean;
    return {};
}

Json write_value(const std::string& s) { return s; }

Error missing_field(const Value& object, std::string_view key) {
    return Error::make("missing field `" + std::string(key) + "`" + at(object.end));
}

Error duplicate_field(std::string_view key, const Value& second) {
    return Error::make("duplicate field `" + std::string(key) + "`" + at(second.start));
}

Error short_array(const Value& array, std::string_view type_name, size_t fields) {
    // Singular or plural, e.g. "invalid length 1, expected T with 2 elements".
    const std::string count = std::to_string(fields) + (fields == 1 ? " element" : " elements");
    return Error::make("invalid length " + std::to_string(array.items.size()) + ", expected " + std::string(type_name) +
                       " with " + count + at(array.end));
}

Error long_array(const Value& array, size_t fields) {
    // Read from text, the surplus is where the text should have ended.
    const Value& surplus = array.items[fields];
    // The element at index fields, which requires more than fields items, is the first surplus
    // one; a tree from parsed_value has no places and falls to the count message.
    if (surplus.start.line != 0) return Error::make("trailing characters" + at(surplus.start));
    return Error::make("invalid length " + std::to_string(array.items.size()) + ", expected fewer elements in array");
}

}  // namespace fennick::json
