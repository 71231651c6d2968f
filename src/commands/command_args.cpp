#include "commands/command_args.hpp"

#include <algorithm>
#include <functional>

#include "settings/settings_json.hpp"

namespace fennick {

namespace {

struct Field {
    std::string_view key;
    bool required;
    std::function<Result<void>(const json::Value&)> read;
};

Error invalid_length(const json::Value& array, size_t n, std::string_view expected) {
    return Error::make("invalid length " + std::to_string(n) + ", expected " + std::string(expected) +
                       json::at(array.end));
}

Result<void> read_record(const json::Value& v, std::string_view type_name, std::string_view count_text,
                         const std::vector<Field>& fields) {
    if (v.kind == json::Kind::Object) {
        // A parsed value holds each key once, in ascending order: the first fault in key order wins.
        std::vector<bool> seen(fields.size(), false);
        for (const auto& [key, member] : v.members) {
            for (size_t i = 0; i < fields.size(); ++i) {
                if (fields[i].key != key) continue;
                FENNICK_TRY(fields[i].read(member));
                seen[i] = true;
            }
        }
        for (size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].required && !seen[i]) return json::missing_field(v, fields[i].key);
        }
        return {};
    }
    if (v.kind == json::Kind::Array) {
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i >= v.items.size()) return invalid_length(v, v.items.size(), count_text);
            FENNICK_TRY(fields[i].read(v.items[i]));
        }
        if (v.items.size() > fields.size()) return invalid_length(v, v.items.size(), "fewer elements in array");
        return {};
    }
    return json::invalid_type(v, type_name);
}

template <class T>
std::function<Result<void>(const json::Value&)> into(T& slot, Result<T> (*reader)(const json::Value&)) {
    return [&slot, reader](const json::Value& v) -> Result<void> {
        auto r = reader(v);
        if (!r) return std::move(r).error();
        slot = std::move(*r);
        return {};
    };
}

constexpr std::string_view VARIANTS = "one of `text`, `clipboard`, `screenshot`, `image`, `code`, `error_log`";

Result<SourceType> source_type_named(const std::string& name, const json::Value& at) {
    if (auto t = parse_source_type(name)) return *t;
    return fail("unknown variant `" + name + "`, expected " + std::string(VARIANTS) + json::at(at.end));
}

}  // namespace

Result<SourceType> read_source_type(const json::Value& v) {
    if (v.kind == json::Kind::String) return source_type_named(v.text, v);
    if (v.kind == json::Kind::Object) {
        if (v.members.size() != 1) {
            return fail("invalid value: map, expected map with a single key" + json::at(v.start));
        }
        const auto& [name, unit] = v.members.front();
        auto t = source_type_named(name, unit);
        if (!t) return t;
        if (!unit.is_null()) return json::invalid_type(unit, "unit");
        return t;
    }
    return json::invalid_type(v, "string or map");
}

Result<SaveTextRequest> read_save_text_request(const json::Value& value) {
    SaveTextRequest r;
    const std::vector<Field> fields{
        {"content", true, into(r.content, json::as_string)},
        {"tags", true, into(r.tags, json::as_string_list)},
        {"source_type", true, into(r.source_type, read_source_type)},
        {"processor_id", false, into(r.processor_id, json::as_optional_string)},
    };
    FENNICK_TRY(read_record(value, "struct SaveTextRequest", "struct SaveTextRequest with 4 elements", fields));
    return r;
}

Result<SaveImageRequest> read_save_image_request(const json::Value& value) {
    SaveImageRequest r;
    const std::vector<Field> fields{
        {"source_file_path", true, into(r.source_file_path, json::as_string)},
        {"note", true, into(r.note, json::as_string)},
        {"tags", true, into(r.tags, json::as_string_list)},
        {"processor_id", false, into(r.processor_id, json::as_optional_string)},
    };
    FENNICK_TRY(read_record(value, "struct SaveImageRequest", "struct SaveImageRequest with 4 elements", fields));
    return r;
}

Result<SaveClipboardImageRequest> read_save_clipboard_image_request(const json::Value& value) {
    SaveClipboardImageRequest r;
    const std::vector<Field> fields{
        {"note", true, into(r.note, json::as_string)},
        {"tags", true, into(r.tags, json::as_string_list)},
        {"processor_id", false, into(r.processor_id, json::as_optional_string)},
    };
    FENNICK_TRY(read_record(value, "struct SaveClipboardImageRequest",
                            "struct SaveClipboardImageRequest with 3 elements", fields));
    return r;
}

Result<AppSettings> read_settings_argument(const json::Value& value) { return settings_from_json_value(value); }

std::string save_result_body(const SaveResult& result) {
    json::Json j = json::Json::object();
    j["file_path"] = result.file_path;
    j["ai_started"] = result.ai_started;
    return json::to_compact(j);
}

}  // namespace fennick
