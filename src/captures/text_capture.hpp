#pragma once
// Every text capture ends here: one record in the note of the day, and an AI task when a job applies.
#include "captures/capture_request.hpp"
#include "common/result.hpp"

namespace fennick {

// Loads the settings, takes the local time once, prepares the record (keyword and processor
// tags), appends it (with its pending-processor marker when there is an AI job) and starts the AI
// task as its own job without waiting for it. Blocking. Errors: the outermost message of the failure.
Result<SaveResult> append_text_record(SaveTextRequest request);

}  // namespace fennick
