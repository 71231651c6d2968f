#pragma once
// The JSON form of the settings records: strict reading (object or positional array form) and
// writing, pretty for the file and compact for the get_settings reply.
#include <cstddef>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"
#include "settings/settings_records.hpp"

namespace fennick {

// A settings file larger than this, or nested deeper, is refused rather than read.
inline constexpr size_t MAX_SETTINGS_BYTES = 16 * 1024 * 1024;
inline constexpr size_t MAX_SETTINGS_DEPTH = 64;

// The whole text of a settings file: exactly one AppSettings with only JSON white space around it.
// Errors end with " at line L column C".
Result<AppSettings> parse_settings_json(std::string_view text);

// An AppSettings from an already parsed value (a command argument); errors carry no position.
Result<AppSettings> settings_from_json_value(const json::Value& value);

// Every key, in declared order; absent optionals as null. api_key is written as it stands.
json::Json to_json(const HotkeySettings& s);
json::Json to_json(const PromptTemplate& p);
json::Json to_json(const AiSettings& s);
json::Json to_json(const ProcessorTemplate& p);
json::Json to_json(const ProcessorSettings& s);
json::Json to_json(const DailySummarySettings& s);
json::Json to_json(const AppSettings& s);

// Two-space pretty text, no line break after the closing brace.
std::string write_settings_pretty(const AppSettings& settings);
// Compact text: the body of the get_settings reply.
std::string settings_response_body(const AppSettings& settings);

}  // namespace fennick
