/*
 * Turns a text request into a record in the day's note. When the settings give that record an AI
 * job, the job starts on the blocking pool once the record is written. The record is prepared
 * against the resolved processor before the job is built. The marker written with the record
 * carries the same id that is handed to the job.
 */
#include "captures/text_capture.hpp"

#include "ai/ai_job.hpp"
#include "ai/chat_options.hpp"
#include "ai/processor_choice.hpp"
#include "ai/record_task.hpp"
#include "captures/capture_time.hpp"
#include "common/random_uuid.hpp"
#include "common/text.hpp"
#include "runtime/runtime.hpp"
#include "settings/settings_file.hpp"
#include "storage/note_files.hpp"

namespace fennick {

Result<SaveResult> append_text_record(SaveTextRequest request) {
    FENNICK_TRY_ASSIGN(AppSettings settings, load_user_settings(StoredKey::on_demand));

    const CaptureTime now = capture_time_now();
    NoteRecord record;
    record.time = now.time;
    record.content = std::move(request.content);
    record.tags = std::move(request.tags);
    record.source_type = request.source_type;
    const ResolvedProcessor processor = resolve_processor(settings, record, request.processor_id);
    record = prepare_record(std::move(record), processor);

    // The credential store is asked only when this record could get a job, and then once.
    bool looked_up = false;
    // Each call still resolves the key, but the store is filled into `settings` at most once,
    // however often build_ai_job asks.
    const ApiKeyLookup key = [&]() -> std::optional<std::string> {
        if (!looked_up) {
            fill_api_key_from_store(settings);
            looked_up = true;
        }
        return resolve_api_key(settings, api_key_from_environment());
    };
    std::optional<AiJob> job = build_ai_job(settings, record, processor, key);

    std::string record_id;
    Result<std::filesystem::path> note =
        job ? (record_id = random_uuid(), append_record_with_marker(settings.save_dir, now.date, record, record_id))
            : append_record(settings.save_dir, now.date, record);
    if (!note) return std::move(note).error();

    SaveResult result{text::to_valid_utf8(note->string()), job.has_value()};
    if (job) {
        // Everything is captured by value or moved in, never by reference: the job outlives this
        // call, which returns the result without waiting for it.
        run_on_blocking_pool([job = std::move(*job), record = std::move(record), date = now.date,
                              save_dir = settings.save_dir, record_id = std::move(record_id),
                              chat = chat_options()]() mutable {
            process_record_with_ai(std::move(job), std::move(record), std::move(date), std::move(save_dir),
                                   std::move(record_id), std::move(chat));
        });
    }
    return result;
}

}  // namespace fennick
