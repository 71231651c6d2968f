#include "settings/settings_json.hpp"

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

Result<AppSettings> parse_settings_json(std::string_view) { return fail("not implemented yet"); }

Result<AppSettings> settings_from_json_value(const json::Value&) { return fail("not implemented yet"); }

}  // namespace fennick
