#pragma once
// The records at the command boundary: the capture requests read from the pages' JSON, and the
// SaveResult answered by every capture command (the records themselves: captures/capture_request.hpp).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "captures/capture_request.hpp"
#include "common/json_record.hpp"
#include "common/result.hpp"
#include "note_format/source_type.hpp"
#include "settings/settings_records.hpp"

namespace fennick {

// Each takes the record, from a `json::parsed_value`, as a JSON object or as an array of its
// fields in order; members are met in ascending byte order of their keys, so of several faults the
// first in that order is reported. Error texts are serde-like without a place: "missing field `content`".
Result<SaveTextRequest> read_save_text_request(const json::Value& value);
Result<SaveImageRequest> read_save_image_request(const json::Value& value);
Result<SaveClipboardImageRequest> read_save_clipboard_image_request(const json::Value& value);
// A string name, or an object with the name as its one key and null as its value.
Result<SourceType> read_source_type(const json::Value& value);
Result<AppSettings> read_settings_argument(const json::Value& value);

// The tables of the request records and of SaveResult.
const json::Record<SaveTextRequest>& record_table(std::type_identity<SaveTextRequest>);
const json::Record<SaveImageRequest>& record_table(std::type_identity<SaveImageRequest>);
const json::Record<SaveClipboardImageRequest>& record_table(std::type_identity<SaveClipboardImageRequest>);
const json::Record<SaveResult>& record_table(std::type_identity<SaveResult>);
// The SourceType field of a request.
Result<void> read_value(const json::Value& value, SourceType& out);

// {"file_path":"…","ai_started":false}
std::string save_result_body(const SaveResult& result);

}  // namespace fennick
