#include "settings/settings_json.hpp"

#include "settings/defaults.hpp"

namespace fennick {

json::Json to_json(const HotkeySettings& s) {
    json::Json j = json::Json::object();
    j["show_capture"] = s.show_capture;
    j["quick_append_clipboard"] = s.quick_append_clipboard;
    return j;
}

namespace {
json::Json optional_text(const std::optional<std::string>& v) { return v ? json::Json(*v) : json::Json(nullptr); }
}  // namespace

json::Json to_json(const PromptTemplate& p) {
    json::Json j = json::Json::object();
    j["id"] = p.id;
    j["name"] = p.name;
    j["description"] = optional_text(p.description);
    j["body"] = p.body;
    return j;
}

json::Json to_json(const AiSettings& s) {
    json::Json j = json::Json::object();
    j["enabled"] = s.enabled;
    j["api_key"] = optional_text(s.api_key);
    j["model"] = s.model;
    j["active_prompt_id"] = s.active_prompt_id;
    json::Json prompts = json::Json::array();
    for (const auto& p : s.prompts) prompts.push_back(to_json(p));
    j["prompts"] = std::move(prompts);
    return j;
}

json::Json to_json(const ProcessorTemplate& p) {
    json::Json j = json::Json::object();
    j["id"] = p.id;
    j["name"] = p.name;
    j["description"] = p.description;
    j["enabled"] = p.enabled;
    j["default_tags"] = p.default_tags;
    j["output_heading"] = p.output_heading;
    j["model_provider"] = p.model_provider;
    j["model"] = p.model;
    j["prompt"] = p.prompt;
    return j;
}

json::Json to_json(const ProcessorSettings& s) {
    json::Json j = json::Json::object();
    j["default_manual_processor_id"] = s.default_manual_processor_id;
    j["default_quick_append_processor_id"] = s.default_quick_append_processor_id;
    json::Json items = json::Json::array();
    for (const auto& p : s.items) items.push_back(to_json(p));
    j["items"] = std::move(items);
    return j;
}

json::Json to_json(const DailySummarySettings& s) {
    json::Json j = json::Json::object();
    j["enabled"] = s.enabled;
    j["run_after"] = s.run_after;
    return j;
}

json::Json to_json(const AppSettings& s) {
    json::Json j = json::Json::object();
    j["save_dir"] = s.save_dir;
    j["hotkeys"] = to_json(s.hotkeys);
    j["tags"] = s.tags;
    j["ai"] = to_json(s.ai);
    j["processors"] = to_json(s.processors);
    j["daily_summary"] = to_json(s.daily_summary);
    return j;
}

std::string write_settings_pretty(const AppSettings& settings) { return json::to_pretty(to_json(settings)); }

std::string settings_response_body(const AppSettings& settings) { return json::to_compact(to_json(settings)); }

// ---- Reading -------------------------------------------------------------------------------

namespace {

using json::Kind;
using json::Value;

// Read from text, errors end with the place where reading stopped; from a parsed value, they don't.
struct Ctx {
    bool from_text = true;
};

Error error_at(const Ctx& ctx, std::string message, json::Pos at) {
    if (ctx.from_text) message += " at " + json::describe(at);
    return Error::make(std::move(message));
}

Error invalid_type(const Ctx& ctx, const Value& v, std::string_view expected) {
    const json::Pos at = (v.kind == Kind::Array || v.kind == Kind::Object) ? v.start : v.end;
    return error_at(ctx, "invalid type: " + json::unexpected(v) + ", expected " + std::string(expected), at);
}

Result<void> read_into(const Value& v, std::string& out, const Ctx& ctx) {
    if (v.kind != Kind::String) return invalid_type(ctx, v, "a string");
    out = v.text;
    return {};
}

Result<void> read_into(const Value& v, bool& out, const Ctx& ctx) {
    if (v.kind != Kind::Bool) return invalid_type(ctx, v, "a boolean");
    out = v.boolean;
    return {};
}

Result<void> read_into(const Value& v, std::optional<std::string>& out, const Ctx& ctx) {
    if (v.kind == Kind::Null) {
        out.reset();
        return {};
    }
    std::string s;
    FENNICK_TRY(read_into(v, s, ctx));
    out = std::move(s);
    return {};
}

Result<void> read_into(const Value& v, std::vector<std::string>& out, const Ctx& ctx) {
    if (v.kind != Kind::Array) return invalid_type(ctx, v, "a sequence");
    out.clear();
    out.reserve(v.items.size());
    for (const auto& item : v.items) {
        std::string s;
        FENNICK_TRY(read_into(item, s, ctx));
        out.push_back(std::move(s));
    }
    return {};
}

// What a key's absence means: an error, absent (optional strings; still needed in the array form),
// or the row's own value.
enum class Absent { Required, Optional, Default };

template <class T>
struct Field {
    std::string_view key;
    Absent absent;
    Result<void> (*read)(const Value&, T&, const Ctx&);
    void (*fill)(T&);  // the value for an absent key (Absent::Default); the record starts neutral
};

template <class T>
struct RecordShape {
    std::string_view type_name;   // "struct AppSettings"
    std::string_view count_text;  // "struct AppSettings with 6 elements"
    std::vector<Field<T>> fields;
};

template <class T>
Result<T> read_record(const Value& v, const Ctx& ctx, const RecordShape<T>& shape) {
    T record{};
    const size_t n = shape.fields.size();
    if (v.kind == Kind::Object) {
        std::vector<bool> seen(n, false);
        for (const auto& [key, member] : v.members) {
            size_t f = 0;
            while (f < n && shape.fields[f].key != key) ++f;
            if (f == n) continue;  // unknown keys are skipped
            if (seen[f]) return error_at(ctx, "duplicate field `" + key + "`", member.start);
            seen[f] = true;
            FENNICK_TRY(shape.fields[f].read(member, record, ctx));
        }
        for (size_t f = 0; f < n; ++f) {
            if (seen[f]) continue;
            const auto& field = shape.fields[f];
            if (field.absent == Absent::Required)
                return error_at(ctx, "missing field `" + std::string(field.key) + "`", v.end);
            if (field.absent == Absent::Default) field.fill(record);
        }
        return record;
    }
    if (v.kind == Kind::Array) {
        const size_t present = v.items.size();
        for (size_t f = 0; f < n; ++f) {
            const auto& field = shape.fields[f];
            if (f < present) {
                FENNICK_TRY(field.read(v.items[f], record, ctx));
            } else if (field.absent == Absent::Default) {
                field.fill(record);
            } else {
                return error_at(ctx,
                                "invalid length " + std::to_string(present) + ", expected " +
                                    std::string(shape.count_text),
                                v.end);
            }
        }
        if (present > n) {
            if (ctx.from_text) return error_at(ctx, "trailing characters", v.items[n].start);
            return Error::make("invalid length " + std::to_string(present) + ", expected fewer elements in array");
        }
        return record;
    }
    return invalid_type(ctx, v, shape.type_name);
}

template <class T>
Result<void> read_list(const Value& v, std::vector<T>& out, const Ctx& ctx, const RecordShape<T>& shape) {
    if (v.kind != Kind::Array) return invalid_type(ctx, v, "a sequence");
    out.clear();
    out.reserve(v.items.size());
    for (const auto& item : v.items) {
        auto r = read_record(item, ctx, shape);
        if (!r) return std::move(r).error();
        out.push_back(std::move(*r));
    }
    return {};
}

template <class T>
Result<void> read_nested(const Value& v, T& out, const Ctx& ctx, const RecordShape<T>& shape) {
    auto r = read_record(v, ctx, shape);
    if (!r) return std::move(r).error();
    out = std::move(*r);
    return {};
}

#define FIELD(T, member, absent, fill)                                                             \
    Field<T> {                                                                                     \
        #member, absent, [](const Value& v, T& r, const Ctx& c) { return read_into(v, r.member, c); }, fill \
    }

const RecordShape<HotkeySettings>& hotkey_shape() {
    static const RecordShape<HotkeySettings> shape{
        "struct HotkeySettings",
        "struct HotkeySettings with 2 elements",
        {FIELD(HotkeySettings, show_capture, Absent::Required, nullptr),
         FIELD(HotkeySettings, quick_append_clipboard, Absent::Required, nullptr)}};
    return shape;
}

const RecordShape<PromptTemplate>& prompt_shape() {
    static const RecordShape<PromptTemplate> shape{
        "struct PromptTemplate",
        "struct PromptTemplate with 4 elements",
        {FIELD(PromptTemplate, id, Absent::Required, nullptr), FIELD(PromptTemplate, name, Absent::Required, nullptr),
         FIELD(PromptTemplate, description, Absent::Optional, nullptr),
         FIELD(PromptTemplate, body, Absent::Required, nullptr)}};
    return shape;
}

// Like any optional string, but a value of the wrong kind is named without its content: it may be
// the key itself, and error texts reach the screen.
Result<void> read_api_key(const Value& v, AiSettings& r, const Ctx& ctx) {
    switch (v.kind) {
        case Kind::Null:
        case Kind::String: return read_into(v, r.api_key, ctx);
        case Kind::Bool: return error_at(ctx, "invalid type: boolean, expected a string", v.end);
        case Kind::Number: return error_at(ctx, "invalid type: number, expected a string", v.end);
        case Kind::Array:
        case Kind::Object: return invalid_type(ctx, v, "a string");  // "sequence" or "map": no content
    }
    return {};
}

const RecordShape<AiSettings>& ai_shape() {
    static const RecordShape<AiSettings> shape{
        "struct AiSettings",
        "struct AiSettings with 5 elements",
        {FIELD(AiSettings, enabled, Absent::Required, nullptr),
         Field<AiSettings>{"api_key", Absent::Optional, read_api_key, nullptr},
         FIELD(AiSettings, model, Absent::Required, nullptr),
         FIELD(AiSettings, active_prompt_id, Absent::Required, nullptr),
         Field<AiSettings>{"prompts", Absent::Required,
                           [](const Value& v, AiSettings& r, const Ctx& c) {
                               return read_list(v, r.prompts, c, prompt_shape());
                           },
                           nullptr}}};
    return shape;
}

// Every key of a processor may be absent: empty strings and lists, and off.
const RecordShape<ProcessorTemplate>& processor_shape() {
    static const RecordShape<ProcessorTemplate> shape{
        "struct ProcessorTemplate",
        "",
        {FIELD(ProcessorTemplate, id, Absent::Default, [](ProcessorTemplate&) {}),
         FIELD(ProcessorTemplate, name, Absent::Default, [](ProcessorTemplate&) {}),
         FIELD(ProcessorTemplate, description, Absent::Default, [](ProcessorTemplate&) {}),
         FIELD(ProcessorTemplate, enabled, Absent::Default, [](ProcessorTemplate& r) { r.enabled = false; }),
         FIELD(ProcessorTemplate, default_tags, Absent::Default, [](ProcessorTemplate&) {}),
         FIELD(ProcessorTemplate, output_heading, Absent::Default, [](ProcessorTemplate&) {}),
         FIELD(ProcessorTemplate, model_provider, Absent::Default, [](ProcessorTemplate&) {}),
         FIELD(ProcessorTemplate, model, Absent::Default, [](ProcessorTemplate&) {}),
         FIELD(ProcessorTemplate, prompt, Absent::Default, [](ProcessorTemplate&) {})}};
    return shape;
}

// An absent items list is empty here; the load replaces an empty list with the built-in one.
const RecordShape<ProcessorSettings>& processor_settings_shape() {
    static const RecordShape<ProcessorSettings> shape{
        "struct ProcessorSettings",
        "",
        {FIELD(ProcessorSettings, default_manual_processor_id, Absent::Default,
               [](ProcessorSettings& r) { r.default_manual_processor_id = "auto"; }),
         FIELD(ProcessorSettings, default_quick_append_processor_id, Absent::Default,
               [](ProcessorSettings& r) { r.default_quick_append_processor_id = "auto"; }),
         Field<ProcessorSettings>{"items", Absent::Default,
                                  [](const Value& v, ProcessorSettings& r, const Ctx& c) {
                                      return read_list(v, r.items, c, processor_shape());
                                  },
                                  [](ProcessorSettings& r) { r.items.clear(); }}}};
    return shape;
}

const RecordShape<DailySummarySettings>& daily_summary_shape() {
    static const RecordShape<DailySummarySettings> shape{
        "struct DailySummarySettings",
        "struct DailySummarySettings with 2 elements",
        {FIELD(DailySummarySettings, enabled, Absent::Required, nullptr),
         FIELD(DailySummarySettings, run_after, Absent::Required, nullptr)}};
    return shape;
}

const RecordShape<AppSettings>& app_shape() {
    static const RecordShape<AppSettings> shape{
        "struct AppSettings",
        "struct AppSettings with 6 elements",
        {FIELD(AppSettings, save_dir, Absent::Required, nullptr),
         Field<AppSettings>{"hotkeys", Absent::Required,
                            [](const Value& v, AppSettings& r, const Ctx& c) {
                                return read_nested(v, r.hotkeys, c, hotkey_shape());
                            },
                            nullptr},
         FIELD(AppSettings, tags, Absent::Required, nullptr),
         Field<AppSettings>{"ai", Absent::Required,
                            [](const Value& v, AppSettings& r, const Ctx& c) {
                                return read_nested(v, r.ai, c, ai_shape());
                            },
                            nullptr},
         Field<AppSettings>{"processors", Absent::Default,
                            [](const Value& v, AppSettings& r, const Ctx& c) {
                                return read_nested(v, r.processors, c, processor_settings_shape());
                            },
                            [](AppSettings& r) { r.processors = default_processor_settings(); }},
         Field<AppSettings>{"daily_summary", Absent::Default,
                            [](const Value& v, AppSettings& r, const Ctx& c) {
                                return read_nested(v, r.daily_summary, c, daily_summary_shape());
                            },
                            [](AppSettings& r) { r.daily_summary = default_daily_summary_settings(); }}}};
    return shape;
}

#undef FIELD

}  // namespace

Result<AppSettings> parse_settings_json(std::string_view text) {
    // Our own reader, not nlohmann's: it refuses a byte-order mark, repeated keys and trailing text.
    auto value = json::parse(text, json::Limits{MAX_SETTINGS_DEPTH, MAX_SETTINGS_BYTES});
    if (!value) return std::move(value).error();
    return read_record(*value, Ctx{true}, app_shape());
}

Result<AppSettings> settings_from_json_value(const json::Value& value) {
    return read_record(value, Ctx{false}, app_shape());
}

}  // namespace fennick
