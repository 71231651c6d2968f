/*
 * Runs the shell operations a page may call, looked up by name in a fixed table.
 * run_shell_operation checks the caller's permission first, then parses the arguments, taking
 * empty text as {} and requiring an object, and only then resolves the name, so bad arguments are
 * reported before an unknown name. Each handler reads its own struct from the object, acts on
 * windows, listeners, URLs, notifications or hotkey status, and returns its JSON answer. Failures
 * become a quoted error string, and an operation marked later gives no answer here and replies
 * through the call itself.
 */
#include "app/shell_ops.hpp"

#include <QDesktopServices>
#include <QTimer>
#include <QUrl>

#include "app/app_context.hpp"
#include "app/event_listeners.hpp"
#include "app/link_policy.hpp"
#include "app/shell_notification.hpp"
#include "app/shell_object.hpp"
#include "app/shell_op_args.hpp"
#include "app/shell_window.hpp"
#include "common/json.hpp"
#include "platform/app_windows.hpp"
#include "platform/global_hotkeys.hpp"

namespace fennick::app {

namespace {

// One call of an operation: who asked, and the arguments (an object).
struct OpCall {
    // References only, valid while run_shell_operation, which builds the OpCall on its own stack,
    // is running.
    const ShellCall& call;
    const std::string& label;  // the caller's window
    const json::Value& args;
};

Result<ShellView*> find_label(const std::string& label) {
    ShellView* w = find_window(label);
    if (!w) return fail("window not found: " + label);
    return w;
}

// Answers a JSON array holding the label of every window.
Result<std::string> list_windows(const OpCall&) {
    json::Json list = json::Json::array();
    for (const std::string& l : window_labels()) list.push_back(l);
    return json::to_compact(list);
}

// One template serves each operation that takes only a label; the platform call gets the label of
// the window found, and success answers null.
template <Result<void> (*Op)(std::string_view)>
Result<std::string> window_op(const OpCall& call) {
    FENNICK_TRY_ASSIGN(const LabelArgs args, json::read_record<LabelArgs>(call.args));
    FENNICK_TRY_ASSIGN(ShellView* const w, find_label(args.label));
    FENNICK_TRY(Op(w->label()));
    return std::string("null");
}

Result<std::string> window_is_minimized(const OpCall& call) {
    FENNICK_TRY_ASSIGN(const LabelArgs args, json::read_record<LabelArgs>(call.args));
    FENNICK_TRY_ASSIGN(ShellView* const w, find_label(args.label));
    // The answer is the JSON literal true or false.
    FENNICK_TRY_ASSIGN(const bool minimized, platform::window_is_minimized(w->label()));
    return std::string(minimized ? "true" : "false");
}

Result<std::string> window_set_size(const OpCall& call) {
    FENNICK_TRY_ASSIGN(const SizeArgs args, json::read_record<SizeArgs>(call.args));
    FENNICK_TRY_ASSIGN(ShellView* const w, find_label(args.label));
    FENNICK_TRY(set_size(*w, args.width, args.height));
    return std::string("null");
}

Result<std::string> window_create(const OpCall& call) {
    FENNICK_TRY_ASSIGN(const CreateArgs args, json::read_record<CreateArgs>(call.args));
    // Pages may create the settings window only, on one of the program's own paths.
    if (args.label != "settings") return fail("window.create not allowed for label " + args.label);
    WindowOptions o;
    o.label = args.label;
    // Without a URL the window opens /settings; either way the path must map to a valid app URL.
    o.url = args.url.value_or("/settings");
    if (!app_url_for_path(QString::fromStdString(o.url)).isValid())
        return fail("window.create not allowed for url " + o.url);
    o.title = args.title.value_or("Fennick");
    // Size binds references, so the loop writes straight into o; one negative size fails the whole
    // call, and sizes left out keep WindowOptions' own values.
    struct Size {
        const char* key;
        const std::optional<int>& given;
        int& out;
    };
    for (const Size& s :
         {Size{"width", args.width, o.width}, Size{"height", args.height, o.height},
          Size{"min_width", args.min_width, o.min_width}, Size{"min_height", args.min_height, o.min_height}}) {
        if (!s.given) continue;
        if (*s.given < 0) return fail(std::string("invalid ") + s.key);  // too large ones are fitted to the screen
        s.out = *s.given;
    }
    // Unset booleans keep the values WindowOptions starts with.
    o.center = args.center.value_or(o.center);
    o.focus = args.focus.value_or(o.focus);
    o.resizable = args.resizable.value_or(o.resizable);
    o.decorations = args.decorations.value_or(o.decorations);
    o.transparent = args.transparent.value_or(o.transparent);
    o.shadow = args.shadow.value_or(o.shadow);
    FENNICK_TRY(create_window(o));
    return std::string("null");
}

Result<std::string> event_listen(const OpCall& call) {
    FENNICK_TRY_ASSIGN(ListenArgs args, json::read_record<ListenArgs>(call.args));
    // The answer is the new listener's id as a bare JSON number.
    return std::to_string(add_listener(call.label, std::move(args.event)));
}

Result<std::string> event_unlisten(const OpCall& call) {
    FENNICK_TRY_ASSIGN(const UnlistenArgs args, json::read_record<UnlistenArgs>(call.args));
    // The answer is null whatever remove_listener finds.
    remove_listener(call.label, args.id);
    return std::string("null");
}

Result<std::string> event_emit(const OpCall& call) {
    FENNICK_TRY_ASSIGN(const EmitArgs args, json::read_record<EmitArgs>(call.args));
    // An absent payload was left as its default value; it is converted to compact text once and
    // shared by every event.
    const QString payload_json = QString::fromStdString(json::to_compact(json::to_json(args.payload)));
    // Delivered after the emitter's answer, to every listener of that label and name.
    for (const int id : listeners_of(args.target, args.event)) {
        // The window is looked up for each listener; when it is gone, that listener is skipped.
        ShellView* w = find_window(args.target);
        if (!w) continue;
        // A zero-delay timer with the shell as context runs after this call returns to the event
        // loop, and Qt drops it if the shell is deleted first.
        QTimer::singleShot(0, w->shell(),
                           [shell = w->shell(), id, name = QString::fromStdString(args.event), payload_json] {
                               emit shell->event(id, name, payload_json);
                           });
    }
    return std::string("null");
}

Result<std::string> url_open(const OpCall& call) {
    FENNICK_TRY_ASSIGN(const UrlArgs args, json::read_record<UrlArgs>(call.args));
    // StrictMode makes a malformed URL invalid, which the link policy then sees.
    const QUrl parsed(QString::fromStdString(args.url), QUrl::StrictMode);
    if (!is_external_link_allowed(parsed)) return fail("url not allowed: " + args.url);
    if (!QDesktopServices::openUrl(parsed)) return fail("cannot open " + args.url);
    return std::string("null");
}

Result<std::string> notification_show(const OpCall& call) {
    FENNICK_TRY_ASSIGN(NotifyArgs args, json::read_record<NotifyArgs>(call.args));
    // The call's reply goes with the notification; the empty string returned here is never sent,
    // since the operation is marked later.
    FENNICK_TRY(show_notification_later(args.title.value_or("Fennick"), std::move(args.body), call.call.reply));
    return std::string();
}

// The names below are the strings the page sees in hotkey.status; none and any unlisted value read
// as "none".
std::string_view service_name(platform::HotkeyService service) {
    switch (service) {
        case platform::HotkeyService::desktop: return "desktop";
        case platform::HotkeyService::key_grab: return "key_grab";
        case platform::HotkeyService::none: break;
    }
    return "none";
}

std::string_view note_name(platform::HotkeyNote note) {
    switch (note) {
        case platform::HotkeyNote::pending: return "pending";
        case platform::HotkeyNote::desktop_key: return "desktop_key";
        case platform::HotkeyNote::focus_only: return "focus_only";
        case platform::HotkeyNote::taken: return "taken";
        case platform::HotkeyNote::no_key: return "no_key";
        case platform::HotkeyNote::not_tried: return "not_tried";
        case platform::HotkeyNote::desktop_gone: return "desktop_gone";
        case platform::HotkeyNote::refused: return "refused";
        case platform::HotkeyNote::none: break;
    }
    // An unlisted note, none included, reads as the empty string.
    return "";
}

std::string_view settings_name(platform::KeySettings settings) {
    switch (settings) {
        case platform::KeySettings::desktop: return "desktop";
        case platform::KeySettings::kde: return "kde";
        case platform::KeySettings::program: break;
    }
    // program and any unlisted value read as "program".
    return "program";
}

// One object per hotkey, wrapped as {"hotkeys":[...]}.
Result<std::string> hotkey_status(const OpCall&) {
    json::Json list = json::Json::array();
    for (const platform::HotkeyStatus& s : platform::global_hotkey_status())
        list.push_back({{"name", s.name},
                        {"text", s.text},
                        {"service", service_name(s.service)},
                        {"key", s.key},
                        {"note", note_name(s.note)},
                        {"settings", settings_name(s.settings)},
                        {"reason", s.reason}});
    return json::to_compact(json::Json{{"hotkeys", std::move(list)}});
}

// How an operation is answered: with the handler's result, or by the handler itself later.
enum class Answered { at_once, later };

struct Operation {
    std::string_view name;
    Answered answered;
    Result<std::string> (*run)(const OpCall&);
};

// Only notification.show answers later; every other operation answers at once with its handler's
// result.
constexpr Operation OPERATIONS[] = {
    {"window.list", Answered::at_once, list_windows},
    {"window.show", Answered::at_once, window_op<platform::window_show>},
    {"window.hide", Answered::at_once, window_op<platform::window_hide>},
    {"window.center", Answered::at_once, window_op<platform::window_center>},
    {"window.focus", Answered::at_once, window_op<platform::window_focus>},
    {"window.is_minimized", Answered::at_once, window_is_minimized},
    {"window.set_size", Answered::at_once, window_set_size},
    {"window.create", Answered::at_once, window_create},
    {"event.listen", Answered::at_once, event_listen},
    {"event.unlisten", Answered::at_once, event_unlisten},
    {"event.emit", Answered::at_once, event_emit},
    {"url.open", Answered::at_once, url_open},
    {"notification.show", Answered::later, notification_show},
    {"hotkey.status", Answered::at_once, hotkey_status},
};

}  // namespace

std::optional<ShellAnswer> run_shell_operation(const ShellCall& call) {
    const std::string& label = call.label;
    const std::string& op = call.op;
    if (!permitted(app_context().permissions, label, op))
        return ShellAnswer{false, json::quote(refusal_text(label, op))};
    const Operation* operation = nullptr;
    // The loop does not stop at a match, so on a duplicate name the last entry would win; every
    // name in the table is distinct.
    for (const Operation& o : OPERATIONS) {
        if (o.name == op) operation = &o;
    }
    auto args = json::parse(call.args_json.empty() ? "{}" : call.args_json);
    if (args) {
        // A value that parses but is not an object becomes the error here, so a call with an array
        // as its arguments is refused.
        if (auto r = json::expect_object(*args, "arguments"); !r) args = std::move(r).error();
    }
    if (!args) return ShellAnswer{false, json::quote("invalid args for " + op + ": " + args.error().message())};
    if (!operation) return ShellAnswer{false, json::quote("unknown shell operation " + op)};
    auto result = operation->run(OpCall{call, label, *args});
    if (!result) return ShellAnswer{false, json::quote(result.error().full())};
    // A later operation has already handed the reply to its own job, so no answer is given here.
    if (operation->answered == Answered::later) return std::nullopt;
    return ShellAnswer{true, std::move(*result)};
}

}  // namespace fennick::app
