/*
 * Reads the capture requests from parsed JSON and writes the SaveResult back. Each goes through a
 * static field table that json::read_record and json::write_record find by type. A SourceType is
 * read from a plain string or from a one-key object whose value must be null. Unknown names are
 * reported against the list of variants.
 */
#include "commands/command_args.hpp"

#include "settings/settings_json.hpp"

namespace fennick {

namespace {

constexpr std::string_view VARIANTS = "one of `text`, `clipboard`, `screenshot`, `image`, `code`, `error_log`";

Result<SourceType> source_type_named(const std::string& name, const json::Value& at) {
    if (auto t = parse_source_type(name)) return *t;
    // The place appended is the end of the value that held the name: the string itself, or, in the
    // map form, the unit value.
    return fail("unknown variant `" + name + "`, expected " + std::string(VARIANTS) + json::at(at.end));
}

}  // namespace

Result<SourceType> read_source_type(const json::Value& v) {
    if (v.kind == json::Kind::String) return source_type_named(v.text, v);
    if (v.kind == json::Kind::Object) {
        // Empty and multi-key objects are refused before any key is looked at: {"text": null}
        // passes, {"text": null, "code": null} does not.
        if (v.members.size() != 1) {
            return fail("invalid value: map, expected map with a single key" + json::at(v.start));
        }
        const auto& [name, unit] = v.members.front();
        auto t = source_type_named(name, unit);
        // The name is checked before the unit, so {"bogus": 1} reports the unknown variant rather
        // than the non-null value.
        if (!t) return t;
        if (!unit.is_null()) return json::invalid_type(unit, "unit");
        return t;
    }
    return json::invalid_type(v, "string or map");
}

Result<void> read_value(const json::Value& v, SourceType& out) {
    FENNICK_TRY_ASSIGN(out, read_source_type(v));
    return {};
}

using json::Absent;
using json::field;

const json::Record<SaveTextRequest>& record_table(std::type_identity<SaveTextRequest>) {
    // A function-local static, built on first use and shared by every later read; processor_id is
    // the only field that may be absent.
    static const json::Record<SaveTextRequest> table{
        "struct SaveTextRequest",
        json::Forms::object_or_array,
        {field<&SaveTextRequest::content>("content"), field<&SaveTextRequest::tags>("tags"),
         field<&SaveTextRequest::source_type>("source_type"),
         field<&SaveTextRequest::processor_id>("processor_id", Absent::optional)}};
    return table;
}

const json::Record<SaveImageRequest>& record_table(std::type_identity<SaveImageRequest>) {
    static const json::Record<SaveImageRequest> table{
        "struct SaveImageRequest",
        json::Forms::object_or_array,
        {field<&SaveImageRequest::source_file_path>("source_file_path"), field<&SaveImageRequest::note>("note"),
         field<&SaveImageRequest::tags>("tags"),
         field<&SaveImageRequest::processor_id>("processor_id", Absent::optional)}};
    return table;
}

const json::Record<SaveClipboardImageRequest>& record_table(std::type_identity<SaveClipboardImageRequest>) {
    static const json::Record<SaveClipboardImageRequest> table{
        "struct SaveClipboardImageRequest",
        json::Forms::object_or_array,
        {field<&SaveClipboardImageRequest::note>("note"), field<&SaveClipboardImageRequest::tags>("tags"),
         field<&SaveClipboardImageRequest::processor_id>("processor_id", Absent::optional)}};
    return table;
}

// Only written.
const json::Record<SaveResult>& record_table(std::type_identity<SaveResult>) {
    // Never read, so it accepts no array form; its keys file_path and ai_started make up the body
    // that save_result_body returns.
    static const json::Record<SaveResult> table{
        "struct SaveResult",
        json::Forms::object_only,
        {field<&SaveResult::file_path>("file_path"), field<&SaveResult::ai_started>("ai_started")}};
    return table;
}

Result<SaveTextRequest> read_save_text_request(const json::Value& value) {
    return json::read_record<SaveTextRequest>(value);
}

Result<SaveImageRequest> read_save_image_request(const json::Value& value) {
    return json::read_record<SaveImageRequest>(value);
}

Result<SaveClipboardImageRequest> read_save_clipboard_image_request(const json::Value& value) {
    return json::read_record<SaveClipboardImageRequest>(value);
}

// AppSettings comes through its own table from the settings headers, with the same object-or-array
// rules that json::read_record applies.
Result<AppSettings> read_settings_argument(const json::Value& value) { return json::read_record<AppSettings>(value); }

// The compact text of the written object becomes the command's JSON answer as it stands.
std::string save_result_body(const SaveResult& result) { return json::to_compact(json::write_record(result)); }

}  // namespace fennick
