#include "ai/record_task.hpp"

#include <cstdio>

#include "ai/prompt.hpp"
#include "storage/note_files.hpp"

namespace fennick {

namespace {
void print_error_line(const std::string& prefix, const Error& error) {
    std::string line = prefix + error.full() + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}
}  // namespace

void process_record_with_ai(AiJob job, NoteRecord record, std::string date, std::string save_dir,
                            std::string record_id, ChatOptions options) {
    const std::string prompt = render_prompt(job.template_.body, record, date);
    const ChatTarget target{job.model_provider, job.model};
    Result<std::string> answer = request_chat_completion(job.api_key, target, prompt, options);
    if (!answer) {
        print_error_line("failed to process record with AI: ", answer.error());
        return;
    }
    Result<std::filesystem::path> inserted = insert_ai_output(save_dir, date, record_id, job.output_heading, *answer);
    if (!inserted) print_error_line("failed to append AI result: ", inserted.error());
}

}  // namespace fennick
