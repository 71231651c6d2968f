#include "commands/dispatcher.hpp"

#include <exception>
#include <memory>
#include <mutex>
#include <utility>

#include "commands/command_args.hpp"
#include "commands/image_capture.hpp"
#include "commands/organize_today.hpp"
#include "commands/text_capture.hpp"
#include "common/json.hpp"
#include "runtime/runtime.hpp"
#include "settings/settings_file.hpp"
#include "settings/settings_json.hpp"
#include "today_inbox/today_inbox.hpp"

namespace fennick {

namespace {

// Arguments come from a web page: far more than any capture or settings record needs is refused
// before it is parsed.
constexpr json::Limits ARGUMENT_LIMITS{64, 8 * 1024 * 1024};

enum class Command {
    greet,
    get_settings,
    save_settings,
    get_today_inbox,
    save_text_record,
    save_image_record,
    organize_today_note,
    save_clipboard_record,
    save_clipboard_image_record,
};

// One selection by length (the nine lengths differ), then one comparison.
std::optional<Command> match(std::string_view name) {
    auto is = [&](std::string_view n, Command c) { return name == n ? std::optional<Command>(c) : std::nullopt; };
    switch (name.size()) {
        case 5: return is("greet", Command::greet);
        case 12: return is("get_settings", Command::get_settings);
        case 13: return is("save_settings", Command::save_settings);
        case 15: return is("get_today_inbox", Command::get_today_inbox);
        case 16: return is("save_text_record", Command::save_text_record);
        case 17: return is("save_image_record", Command::save_image_record);
        case 19: return is("organize_today_note", Command::organize_today_note);
        case 21: return is("save_clipboard_record", Command::save_clipboard_record);
        case 27: return is("save_clipboard_image_record", Command::save_clipboard_image_record);
        default: return std::nullopt;
    }
}

// Answers an invocation exactly once; one that is dropped unanswered (a job that ended without
// answering or was dropped unrun) is rejected, so the page never waits for ever.
class Answer {
public:
    Answer(std::string command, Responder respond) : command_(std::move(command)), respond_(std::move(respond)) {}
    Answer(Answer&& o) noexcept : command_(std::move(o.command_)), respond_(std::exchange(o.respond_, nullptr)) {}
    Answer& operator=(Answer&&) = delete;
    Answer(const Answer&) = delete;
    ~Answer() {
        if (respond_) reject("command " + command_ + " ended without an answer");
    }

    const std::string& command() const { return command_; }
    void ok(std::string json) { send(CommandAnswer{true, std::move(json)}); }
    void reject(std::string_view text) { send(CommandAnswer{false, json::quote(text)}); }

private:
    void send(CommandAnswer a) {
        if (!respond_) return;
        Responder r = std::exchange(respond_, nullptr);
        r(std::move(a));
    }
    std::string command_;
    Responder respond_;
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
        return Error::make(
            invalid_args(key, command, "command " + std::string(command) + " missing required key " + std::string(key)));
    }
    auto record = reader(*value);
    if (!record) return Error::make(invalid_args(key, command, record.error().message()));
    return record;
}

Result<std::string> read_name(const json::Value& v) { return json::as_string(v); }

std::string internal_error(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return std::string("internal error: ") + e.what();
    } catch (...) {
        return "internal error";
    }
}

void greet(const std::string& args_json, Answer& answer) {
    auto name = read_argument(args_json, answer.command(), "name", read_name);
    if (!name) return answer.reject(name.error().message());
    answer.ok(json::quote("Hello, " + *name + "! Fennick is listening."));
}

// Saves from different callers' queues never overlap: the settings file is written through one
// temporary file of a fixed name.
std::mutex settings_save_mutex;

// The commands that read or write files (and the credential store) without waiting for anything
// but them: run on the caller's queue.
void run_queued(Command command, const std::string& args_json, Answer& answer) {
    switch (command) {
        case Command::get_settings: {
            auto path = settings_path();
            if (!path) return answer.reject(path.error().message());
            auto settings = load_settings(*path);
            if (!settings) return answer.reject(settings.error().message());
            return answer.ok(settings_response_body(*settings));
        }
        case Command::save_settings: {
            auto settings = read_argument(args_json, answer.command(), "settings", read_settings_argument);
            if (!settings) return answer.reject(settings.error().message());
            auto path = settings_path();
            if (!path) return answer.reject(path.error().message());
            std::lock_guard lock(settings_save_mutex);
            auto saved = save_settings_file(*path, *settings);
            if (!saved) return answer.reject(saved.error().message());
            return answer.ok("null");
        }
        case Command::get_today_inbox: {
            auto reply = today_inbox_reply();
            if (!reply) return answer.reject(reply.error().message());
            return answer.ok(std::move(*reply));
        }
        case Command::save_image_record: {
            auto request = read_argument(args_json, answer.command(), "request", read_save_image_request);
            if (!request) return answer.reject(request.error().message());
            auto saved = save_image_record(*request);
            if (!saved) return answer.reject(saved.error().message());
            return answer.ok(save_result_body(*saved));
        }
        default: return;
    }
}

void answer_save(Answer& answer, const Result<SaveResult>& saved) {
    if (saved) {
        answer.ok(save_result_body(*saved));
    } else {
        answer.reject(saved.error().message());
    }
}

// The commands that may wait for the clipboard, the credential store or the AI service: one job
// each on the blocking pool.
void run_async(Command command, const std::string& args_json, Answer& answer) {
    switch (command) {
        case Command::save_text_record: {
            auto request = read_argument(args_json, answer.command(), "request", read_save_text_request);
            if (!request) return answer.reject(request.error().message());
            return answer_save(answer, append_text_record(std::move(*request)));
        }
        case Command::save_clipboard_record:
        case Command::save_clipboard_image_record: {
            auto request = read_argument(args_json, answer.command(), "request", read_save_clipboard_image_request);
            if (!request) return answer.reject(request.error().message());
            return answer_save(answer, command == Command::save_clipboard_record ? save_clipboard_record(*request)
                                                                                 : save_clipboard_image_record(*request));
        }
        case Command::organize_today_note: {
            Result<std::string> text = organize_today_note();
            if (!text) return answer.reject(text.error().message());
            return answer.ok(json::quote(*text));
        }
        default: return;
    }
}

using Body = void (*)(Command, const std::string&, Answer&);

// The job that runs `body` and answers: an exception becomes "internal error: …", and a job
// dropped unrun answers through the holder's destructor. std::function needs a copyable job: the
// answer travels in a shared holder.
std::function<void()> answering_job(Body body, Command command, std::string args_json, Answer answer) {
    auto held = std::make_shared<Answer>(std::move(answer));
    return [body, command, args_json = std::move(args_json), held] {
        try {
            body(command, args_json, *held);
        } catch (...) {
            held->reject(internal_error(std::current_exception()));
        }
    };
}

std::shared_ptr<SerialQueue> shared_queue() {
    static auto* queue = new std::shared_ptr<SerialQueue>(std::make_shared<SerialQueue>());
    return *queue;
}

}  // namespace

bool dispatch_command(Invocation invocation) {
    const std::optional<Command> command = match(invocation.command);
    if (!command) return false;
    Answer answer(std::move(invocation.command), std::move(invocation.respond));
    switch (*command) {
        case Command::greet:
            try {
                greet(invocation.args_json, answer);
            } catch (...) {
                answer.reject(internal_error(std::current_exception()));
            }
            return true;
        case Command::save_text_record:
        case Command::save_clipboard_record:
        case Command::save_clipboard_image_record:
        case Command::organize_today_note:
            run_on_blocking_pool(answering_job(run_async, *command, std::move(invocation.args_json), std::move(answer)));
            return true;
        default: {
            const std::shared_ptr<SerialQueue> queue = invocation.queue ? invocation.queue : shared_queue();
            queue->post(answering_job(run_queued, *command, std::move(invocation.args_json), std::move(answer)));
            return true;
        }
    }
}

}  // namespace fennick
