/*
 * Runs one record through the chat service and writes the answer into the saved note under the
 * job's output heading. It renders the job's template with the record and the date, and sends it
 * with the job's key, provider and model. Any failure is printed and the function returns; nothing
 * goes back to a caller.
 */
#include "ai/record_task.hpp"

#include "ai/prompt.hpp"
#include "common/diagnostics.hpp"
#include "storage/note_files.hpp"

namespace fennick {

void process_record_with_ai(AiJob job, NoteRecord record, std::string date, std::string save_dir, std::string record_id,
                            ChatOptions options) {
    const std::string prompt = render_prompt(job.template_.body, record, date);
    const ChatTarget target{job.model_provider, job.model};
    Result<std::string> answer = request_chat_completion(job.api_key, target, prompt, options);
    if (!answer) {
        report_line("failed to process record with AI: " + answer.error().full());
        return;
    }
    // Runs only after a successful answer, so a failed request leaves the note untouched.
    Result<std::filesystem::path> inserted = insert_ai_output(save_dir, date, record_id, job.output_heading, *answer);
    if (!inserted) report_line("failed to append AI result: " + inserted.error().full());
}

}  // namespace fennick
