#pragma once
// The JSON form of the settings records: strict reading (object or positional array form) and
// writing, pretty for the file and compact for the get_settings reply.
#include <cstddef>
#include <string>
#include <string_view>

#include "common/json_record.hpp"
#include "common/result.hpp"
#include "settings/settings_records.hpp"

namespace fennick {

// A settings file larger than this, or nested deeper, is refused rather than read.
inline constexpr size_t MAX_SETTINGS_BYTES = 16 * 1024 * 1024;
inline constexpr size_t MAX_SETTINGS_DEPTH = 64;

// The whole text of a settings file: exactly one AppSettings with only JSON white space around it.
// Errors end with " at line L column C".
Result<AppSettings> parse_settings_json(std::string_view text);

// The tables of the seven records: every key in written order, what its absence gives, and the
// type names and count texts of the error texts. `json::read_record<AppSettings>(value)` reads an
// already parsed value (a command argument); its errors carry no position.
const json::Record<HotkeySettings>& record_table(std::type_identity<HotkeySettings>);
const json::Record<PromptTemplate>& record_table(std::type_identity<PromptTemplate>);
const json::Record<AiSettings>& record_table(std::type_identity<AiSettings>);
const json::Record<ProcessorTemplate>& record_table(std::type_identity<ProcessorTemplate>);
const json::Record<ProcessorSettings>& record_table(std::type_identity<ProcessorSettings>);
const json::Record<DailySummarySettings>& record_table(std::type_identity<DailySummarySettings>);
const json::Record<AppSettings>& record_table(std::type_identity<AppSettings>);

// Both writers write every key in table order, absent optionals as null, api_key as it stands.
// Two-space pretty text, no line break after the closing brace.
std::string write_settings_pretty(const AppSettings& settings);
// Compact text: the body of the get_settings reply.
std::string settings_response_body(const AppSettings& settings);

}  // namespace fennick
