#pragma once
// The background task that sends one record to the chat-completions service and writes the answer
// in place of the record's pending-processor marker. It reports to standard error only.
#include <string>

#include "ai/ai_job.hpp"
#include "ai/chat_client.hpp"
#include "note_format/record.hpp"

namespace fennick {

// Blocks for the whole call: run it as a job of the blocking pool and do not wait. Failures print
// "failed to process record with AI: " or "failed to append AI result: " and the whole error chain.
// `options`: chat_options() (ai/chat_options.hpp) as it was when the record was saved.
void process_record_with_ai(AiJob job, NoteRecord record, std::string date, std::string save_dir, std::string record_id,
                            ChatOptions options);

}  // namespace fennick
