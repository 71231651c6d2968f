/*
 * Maps each settings record to a field table that the json reader and writer walk, and turns
 * settings.json text into an AppSettings and back. Each record_table overload is chosen by its
 * std::type_identity tag and builds its table once, as a function-local static, on first use. A
 * field marked Absent::optional or Absent::defaulted may be missing from the object; a defaulted
 * one gets its setter's value when a setter is given. parse_settings_json only reads: migration
 * and the key lookup are left to load_settings.
 */
#include "settings/settings_json.hpp"

#include "settings/defaults.hpp"

namespace fennick {

using json::Absent;
using json::field;
using json::Forms;
using json::Value;

const json::Record<HotkeySettings>& record_table(std::type_identity<HotkeySettings>) {
    static const json::Record<HotkeySettings> table{
        "struct HotkeySettings",
        Forms::object_or_array,
        {field<&HotkeySettings::show_capture>("show_capture"),
         field<&HotkeySettings::quick_append_clipboard>("quick_append_clipboard")}};
    return table;
}

// Only description is optional. The id is what active_prompt_id and migrate_settings look
// templates up by.
const json::Record<PromptTemplate>& record_table(std::type_identity<PromptTemplate>) {
    static const json::Record<PromptTemplate> table{
        "struct PromptTemplate",
        Forms::object_or_array,
        {field<&PromptTemplate::id>("id"), field<&PromptTemplate::name>("name"),
         field<&PromptTemplate::description>("description", Absent::optional), field<&PromptTemplate::body>("body")}};
    return table;
}

namespace {

// Like any optional string, but a value of the wrong kind is named without its content: it may be
// the key itself, and error texts reach the screen.
Result<void> read_api_key(const Value& v, std::optional<std::string>& out) {
    // Null and String go through the generic optional reader. The file saved by save_settings_file
    // holds null here, and the key then comes from the credential store.
    switch (v.kind) {
        case json::Kind::Null:
        case json::Kind::String: return json::read_value(v, out);
        // The message gives only the kind and the position after the value, never the value, since
        // a mistyped key could otherwise reach the screen.
        case json::Kind::Bool: return Error::make("invalid type: boolean, expected a string" + json::at(v.end));
        case json::Kind::Number: return Error::make("invalid type: number, expected a string" + json::at(v.end));
        case json::Kind::Array:
        case json::Kind::Object: return json::invalid_type(v, "a string");  // "sequence" or "map": no content
    }
    return {};
}

}  // namespace

// api_key is the only optional field in this table and the only one read through read_api_key.
const json::Record<AiSettings>& record_table(std::type_identity<AiSettings>) {
    static const json::Record<AiSettings> table{
        "struct AiSettings",
        Forms::object_or_array,
        {field<&AiSettings::enabled>("enabled"), field<&AiSettings::api_key, read_api_key>("api_key", Absent::optional),
         field<&AiSettings::model>("model"), field<&AiSettings::active_prompt_id>("active_prompt_id"),
         field<&AiSettings::prompts>("prompts")}};
    return table;
}

// Every key of a processor may be absent: empty strings and lists, and off.
const json::Record<ProcessorTemplate>& record_table(std::type_identity<ProcessorTemplate>) {
    // With every field defaulted, {} reads as an enabled-off processor with empty id and name.
    // migrate_settings replaces the list only when it is empty, so such an entry stays.
    static const json::Record<ProcessorTemplate> table{
        "struct ProcessorTemplate",
        Forms::object_or_array,
        {field<&ProcessorTemplate::id>("id", Absent::defaulted),
         field<&ProcessorTemplate::name>("name", Absent::defaulted),
         field<&ProcessorTemplate::description>("description", Absent::defaulted),
         field<&ProcessorTemplate::enabled>("enabled", Absent::defaulted),
         field<&ProcessorTemplate::default_tags>("default_tags", Absent::defaulted),
         field<&ProcessorTemplate::output_heading>("output_heading", Absent::defaulted),
         field<&ProcessorTemplate::model_provider>("model_provider", Absent::defaulted),
         field<&ProcessorTemplate::model>("model", Absent::defaulted),
         field<&ProcessorTemplate::prompt>("prompt", Absent::defaulted)}};
    return table;
}

// An absent items list is empty here; the load replaces an empty list with the built-in one.
const json::Record<ProcessorSettings>& record_table(std::type_identity<ProcessorSettings>) {
    // For example, {"items": []} reads as two auto ids and an empty list, which migrate_settings
    // then swaps for the whole of default_processor_settings().
    static const json::Record<ProcessorSettings> table{
        "struct ProcessorSettings",
        Forms::object_or_array,
        {field<&ProcessorSettings::default_manual_processor_id>(
             "default_manual_processor_id", Absent::defaulted,
             [](ProcessorSettings& r) { r.default_manual_processor_id = AUTO_PROCESSOR_ID; }),
         field<&ProcessorSettings::default_quick_append_processor_id>(
             "default_quick_append_processor_id", Absent::defaulted,
             [](ProcessorSettings& r) { r.default_quick_append_processor_id = AUTO_PROCESSOR_ID; }),
         field<&ProcessorSettings::items>("items", Absent::defaulted)}};
    return table;
}

const json::Record<DailySummarySettings>& record_table(std::type_identity<DailySummarySettings>) {
    // run_after is read as plain text; a blank one becomes "00:10" in migrate_settings.
    static const json::Record<DailySummarySettings> table{
        "struct DailySummarySettings",
        Forms::object_or_array,
        {field<&DailySummarySettings::enabled>("enabled"), field<&DailySummarySettings::run_after>("run_after")}};
    return table;
}

const json::Record<AppSettings>& record_table(std::type_identity<AppSettings>) {
    // A file without processors or daily_summary gets the full built-in settings for them, not
    // empty records. The other four keys carry no Absent mark.
    static const json::Record<AppSettings> table{
        "struct AppSettings",
        Forms::object_or_array,
        {field<&AppSettings::save_dir>("save_dir"), field<&AppSettings::hotkeys>("hotkeys"),
         field<&AppSettings::tags>("tags"), field<&AppSettings::ai>("ai"),
         field<&AppSettings::processors>("processors", Absent::defaulted,
                                         [](AppSettings& r) { r.processors = default_processor_settings(); }),
         field<&AppSettings::daily_summary>("daily_summary", Absent::defaulted, [](AppSettings& r) {
             r.daily_summary = default_daily_summary_settings();
         })}};
    return table;
}

// Every field is written as the record holds it. save_settings_file resets api_key first, so the
// file holds null.
std::string write_settings_pretty(const AppSettings& settings) { return json::to_pretty(json::write_record(settings)); }

// These are the same fields as the file, in compact form. api_key is written as the given record
// holds it.
std::string settings_response_body(const AppSettings& settings) {
    return json::to_compact(json::write_record(settings));
}

Result<AppSettings> parse_settings_json(std::string_view text) {
    // Our own reader, not nlohmann's: it refuses a byte-order mark, repeated keys and trailing text.
    FENNICK_TRY_ASSIGN(const json::Value value,
                       json::parse(text, json::Limits{MAX_SETTINGS_DEPTH, MAX_SETTINGS_BYTES}));
    // The value is already within MAX_SETTINGS_DEPTH and MAX_SETTINGS_BYTES. read_record walks the
    // AppSettings table above and, through its fields, the nested tables.
    return json::read_record<AppSettings>(value);
}

}  // namespace fennick
