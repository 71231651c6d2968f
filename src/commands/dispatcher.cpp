#include "commands/dispatcher.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "captures/clipboard_capture.hpp"
#include "captures/image_capture.hpp"
#include "captures/text_capture.hpp"
#include "commands/command_args.hpp"
#include "commands/organize_today.hpp"
#include "common/json_record.hpp"
#include "common/stop_token.hpp"
#include "runtime/runtime.hpp"
#include "settings/settings_file.hpp"
#include "settings/settings_json.hpp"
#include "today_inbox/today_inbox.hpp"

namespace fennick {

namespace {

// Arguments come from a web page: far more than any capture or settings record needs is refused
// before it is parsed.
constexpr json::Limits ARGUMENT_LIMITS{64, 8 * 1024 * 1024};

// Answers an invocation exactly once; one that is dropped unanswered (a job that ended without
// answering or was dropped unrun) is rejected, so the page never waits for ever.
class Answer {
public:
    Answer(std::string command, Responder respond) : command_(std::move(command)), respond_(std::move(respond)) {}
    Answer(Answer&& o) noexcept
        : command_(std::move(o.command_)),
          respond_(std::exchange(o.respond_, nullptr)),
          caller_gone_(std::move(o.caller_gone_)) {}
    Answer& operator=(Answer&&) = delete;
    Answer(const Answer&) = delete;
    ~Answer() {
        if (respond_) reject("command " + command_ + " ended without an answer");
    }

    const std::string& command() const { return command_; }
    // Stopped once the caller is gone (its queue abandoned): nobody waits for the answer any more.
    StopToken caller_gone() const { return caller_gone_; }
    void set_caller_gone(StopToken gone) { caller_gone_ = std::move(gone); }
    void ok(std::string json) { send(CommandAnswer{true, std::move(json)}); }
    void reject(std::string_view text) { send(CommandAnswer{false, json::quote(text)}); }
    // The whole chain: the page shows why, not only what failed.
    void reject(const Error& error) { reject(error.full()); }

private:
    void send(CommandAnswer a) {
        if (!respond_) return;
        Responder r = std::exchange(respond_, nullptr);
        r(std::move(a));
    }
    std::string command_;
    Responder respond_;
    StopToken caller_gone_;
};

std::string invalid_args(std::string_view key, std::string_view command, std::string_view why) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(why);
}

// Parses the arguments text and reads the value under `key` with `reader`.
template <class T>
Result<T> read_argument(const std::string& args_json, std::string_view command, std::string_view key,
                        Result<T> (*reader)(const json::Value&)) {
    auto parsed = json::parse(args_json, ARGUMENT_LIMITS);
    if (!parsed) return Error::make(invalid_args(key, command, parsed.error().message()));
    // Read as the shell's parsed arguments: the last of repeated keys counts, no places in the texts.
    std::optional<json::Value> args{json::parsed_value(std::move(*parsed))};
    if (args->kind != json::Kind::Object) {
        return Error::make(invalid_args(key, command, json::invalid_type(*args, "a map").message()));
    }
    const json::Value* value = args->find(key);
    if (value == nullptr) {
        return Error::make(invalid_args(
            key, command, "command " + std::string(command) + " missing required key " + std::string(key)));
    }
    auto record = reader(*value);
    if (!record) return Error::make(invalid_args(key, command, record.error().message()));
    return record;
}

Result<std::string> read_name(const json::Value& v) {
    std::string name;
    FENNICK_TRY(json::read_value(v, name));
    return name;
}

std::string internal_error(std::exception_ptr error) {
    const std::optional<std::string> what = exception_what(error);
    return what ? "internal error: " + *what : "internal error";
}

// A body's result as the answer, through `body` into its JSON; a failure as its whole chain.
template <class T, class Body>
void answer_with(Answer& answer, const Result<T>& result, Body body) {
    if (result) {
        answer.ok(body(*result));
    } else {
        answer.reject(result.error());
    }
}

std::string quoted(const std::string& text) { return json::quote(text); }

void greet(const std::string& args_json, Answer& answer) {
    auto name = read_argument(args_json, answer.command(), "name", read_name);
    if (!name) return answer.reject(name.error());
    answer.ok(json::quote("Hello, " + *name + "! Fennick is listening."));
}

void get_settings(const std::string&, Answer& answer) {
    answer_with(answer, load_user_settings(StoredKey::read), settings_response_body);
}

// Saves from different callers' queues never overlap: the settings file is written through one
// temporary file of a fixed name.
std::mutex settings_save_mutex;

void save_settings(const std::string& args_json, Answer& answer) {
    auto settings = read_argument(args_json, answer.command(), "settings", read_settings_argument);
    if (!settings) return answer.reject(settings.error());
    auto path = settings_path();
    if (!path) return answer.reject(path.error());
    std::lock_guard lock(settings_save_mutex);
    auto saved = save_settings_file(*path, *settings);
    if (!saved) return answer.reject(saved.error());
    answer.ok("null");
}

void get_today_inbox(const std::string&, Answer& answer) {
    // Written record by record as the note is read: a long day's answer is never held twice. A
    // caller that goes meanwhile leaves the read at the next record.
    auto reply = today_inbox_reply(answer.caller_gone());
    if (!reply) return answer.reject(reply.error());
    answer.ok(std::move(*reply));
}

// A capture: its request under "request", answered with the SaveResult.
template <auto Read, auto Save>
void save_record(const std::string& args_json, Answer& answer) {
    auto request = read_argument(args_json, answer.command(), "request", Read);
    if (!request) return answer.reject(request.error());
    answer_with(answer, Save(std::move(*request)), save_result_body);
}

void organize_today(const std::string&, Answer& answer) { answer_with(answer, organize_today_note(), quoted); }

// Where a command runs: at once on the UI thread, on the caller's queue (file and credential-store
// work, answered in call order), or as one job on the blocking pool (work that may wait for the
// clipboard, the credential store or the AI service).
enum class Runs { now, queued, pool };

using OnAbandon = SerialQueue::OnAbandon;

struct Command {
    std::string_view name;
    Runs runs;
    void (*run)(const std::string& args_json, Answer& answer);
    // Queued commands of a caller that is gone: reads are dropped, saves still run (nothing the
    // user asked to keep is lost because the page that asked went away).
    OnAbandon on_abandon = OnAbandon::run;
};

// The commands the pages may call, looked up by their exact name (find_command).
constexpr Command COMMANDS[] = {
    {"greet", Runs::now, greet},
    {"get_settings", Runs::queued, get_settings, OnAbandon::drop},
    {"save_settings", Runs::queued, save_settings},
    {"get_today_inbox", Runs::queued, get_today_inbox, OnAbandon::drop},
    {"save_image_record", Runs::queued, save_record<read_save_image_request, save_image_record>},
    {"save_text_record", Runs::pool, save_record<read_save_text_request, append_text_record>},
    {"save_clipboard_record", Runs::pool, save_record<read_save_clipboard_image_request, save_clipboard_record>},
    {"save_clipboard_image_record", Runs::pool,
     save_record<read_save_clipboard_image_request, save_clipboard_image_record>},
    {"organize_today_note", Runs::pool, organize_today},
};

const Command* find_command(std::string_view name) {
    for (const Command& c : COMMANDS) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

// An exception becomes "internal error: …".
void run_guarded(const Command& command, const std::string& args_json, Answer& answer) {
    try {
        command.run(args_json, answer);
    } catch (...) {
        answer.reject(internal_error(std::current_exception()));
    }
}

// The job that runs a command and answers; one dropped unrun answers through the holder's
// destructor. std::function needs a copyable job: the answer travels in a shared holder.
std::function<void()> answering_job(const Command& command, std::string args_json, Answer answer) {
    auto held = std::make_shared<Answer>(std::move(answer));
    return [&command, args_json = std::move(args_json), held] { run_guarded(command, args_json, *held); };
}

std::shared_ptr<SerialQueue> shared_queue() {
    static auto* queue = new std::shared_ptr<SerialQueue>(std::make_shared<SerialQueue>());
    return *queue;
}

}  // namespace

bool dispatch_command(Invocation invocation) {
    const Command* command = find_command(invocation.command);
    if (!command) return false;
    Answer answer(std::move(invocation.command), std::move(invocation.respond));
    switch (command->runs) {
        case Runs::now: run_guarded(*command, invocation.args_json, answer); break;
        case Runs::queued: {
            const std::shared_ptr<SerialQueue> queue = invocation.queue ? invocation.queue : shared_queue();
            answer.set_caller_gone(queue->abandoned());
            queue->post(answering_job(*command, std::move(invocation.args_json), std::move(answer)),
                        command->on_abandon);
            break;
        }
        case Runs::pool:
            run_on_blocking_pool(answering_job(*command, std::move(invocation.args_json), std::move(answer)));
            break;
    }
    return true;
}

}  // namespace fennick
