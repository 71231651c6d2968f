#include "app/shell_ops.hpp"

#include <QDesktopServices>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <optional>

#include "app/app_context.hpp"
#include "app/link_policy.hpp"
#include "app/shell_object.hpp"
#include "app/shell_window.hpp"
#include "common/json_record.hpp"
#include "platform/app_windows.hpp"
#include "platform/notifications.hpp"
#include "runtime/runtime.hpp"

namespace fennick::app {

namespace {

struct Listener {
    int id;
    std::string label;  // the window it listens on
    std::string event;
};

std::vector<Listener>& listeners() {
    static std::vector<Listener> list;
    return list;
}
int next_listener_id = 1;

// A whole number of a size a window may have; JSON writes it as any number.
Result<void> read_int(const json::Value& v, int& out) {
    if (v.kind != json::Kind::Number) return json::invalid_type(v, "an integer");
    const double d = std::strtod(v.text.c_str(), nullptr);
    if (!std::isfinite(d) || d != std::floor(d) || d < -1e9 || d > 1e9) return json::invalid_type(v, "an integer");
    out = static_cast<int>(d);
    return {};
}

// An absent size keeps the window's default; null is no size.
Result<void> read_optional_int(const json::Value& v, std::optional<int>& out) {
    int n = 0;
    FENNICK_TRY(read_int(v, n));
    out = n;
    return {};
}

Result<void> read_any(const json::Value& v, json::Value& out) {
    out = v;
    return {};
}

using json::Absent;
using json::field;

// The arguments of each operation, as sent; pages send them as objects.
struct LabelArgs {
    std::string label;
};
struct SizeArgs {
    std::string label;
    int width = 0;
    int height = 0;
};
struct CreateArgs {
    std::string label;
    std::optional<std::string> url, title;
    std::optional<int> width, height, min_width, min_height;
    std::optional<bool> center, focus, resizable, decorations, transparent, shadow;
};
struct ListenArgs {
    std::string event;
};
struct UnlistenArgs {
    int id = 0;
};
struct EmitArgs {
    std::string target;
    std::string event;
    json::Value payload;  // any value, null when absent
};
struct UrlArgs {
    std::string url;
};
struct NotifyArgs {
    std::optional<std::string> title;
    std::string body;
};

constexpr auto OBJECTS = json::Forms::object_only;

const json::Record<LabelArgs>& record_table(std::type_identity<LabelArgs>) {
    static const json::Record<LabelArgs> table{"arguments", "", OBJECTS, {field<&LabelArgs::label>("label")}};
    return table;
}

const json::Record<SizeArgs>& record_table(std::type_identity<SizeArgs>) {
    static const json::Record<SizeArgs> table{
        "arguments",
        "",
        OBJECTS,
        {field<&SizeArgs::label>("label"), field<&SizeArgs::width, read_int>("width"),
         field<&SizeArgs::height, read_int>("height")}};
    return table;
}

const json::Record<CreateArgs>& record_table(std::type_identity<CreateArgs>) {
    static const json::Record<CreateArgs> table{
        "arguments",
        "",
        OBJECTS,
        {field<&CreateArgs::label>("label"), field<&CreateArgs::url>("url", Absent::optional),
         field<&CreateArgs::title>("title", Absent::optional),
         field<&CreateArgs::width, read_optional_int>("width", Absent::optional),
         field<&CreateArgs::height, read_optional_int>("height", Absent::optional),
         field<&CreateArgs::min_width, read_optional_int>("min_width", Absent::optional),
         field<&CreateArgs::min_height, read_optional_int>("min_height", Absent::optional),
         field<&CreateArgs::center>("center", Absent::optional), field<&CreateArgs::focus>("focus", Absent::optional),
         field<&CreateArgs::resizable>("resizable", Absent::optional),
         field<&CreateArgs::decorations>("decorations", Absent::optional),
         field<&CreateArgs::transparent>("transparent", Absent::optional),
         field<&CreateArgs::shadow>("shadow", Absent::optional)}};
    return table;
}

const json::Record<ListenArgs>& record_table(std::type_identity<ListenArgs>) {
    static const json::Record<ListenArgs> table{"arguments", "", OBJECTS, {field<&ListenArgs::event>("event")}};
    return table;
}

const json::Record<UnlistenArgs>& record_table(std::type_identity<UnlistenArgs>) {
    static const json::Record<UnlistenArgs> table{"arguments", "", OBJECTS, {field<&UnlistenArgs::id, read_int>("id")}};
    return table;
}

const json::Record<EmitArgs>& record_table(std::type_identity<EmitArgs>) {
    static const json::Record<EmitArgs> table{"arguments",
                                              "",
                                              OBJECTS,
                                              {field<&EmitArgs::target>("target"), field<&EmitArgs::event>("event"),
                                               field<&EmitArgs::payload, read_any>("payload", Absent::optional)}};
    return table;
}

const json::Record<UrlArgs>& record_table(std::type_identity<UrlArgs>) {
    static const json::Record<UrlArgs> table{"arguments", "", OBJECTS, {field<&UrlArgs::url>("url")}};
    return table;
}

const json::Record<NotifyArgs>& record_table(std::type_identity<NotifyArgs>) {
    static const json::Record<NotifyArgs> table{
        "arguments",
        "",
        OBJECTS,
        {field<&NotifyArgs::title>("title", Absent::optional), field<&NotifyArgs::body>("body")}};
    return table;
}

// One call of an operation: who asked, and the arguments (an object).
struct OpCall {
    ShellObject& caller;
    int call_id;
    std::string label;  // the caller's window
    const json::Value& args;
};

Result<ShellView*> find_label(const std::string& label) {
    ShellView* w = find_window(label);
    if (!w) return fail("window not found: " + label);
    return w;
}

Result<std::string> list_windows(const OpCall&) {
    json::Json list = json::Json::array();
    for (const std::string& l : window_labels()) list.push_back(l);
    return json::to_compact(list);
}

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
    o.url = args.url.value_or("/settings");
    if (!app_url_for_path(QString::fromStdString(o.url)).isValid())
        return fail("window.create not allowed for url " + o.url);
    o.title = args.title.value_or("Fennick");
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
    FENNICK_TRY_ASSIGN(const ListenArgs args, json::read_record<ListenArgs>(call.args));
    const int id = next_listener_id++;
    listeners().push_back({id, call.label, args.event});
    return std::to_string(id);
}

Result<std::string> event_unlisten(const OpCall& call) {
    FENNICK_TRY_ASSIGN(const UnlistenArgs args, json::read_record<UnlistenArgs>(call.args));
    std::erase_if(listeners(), [&](const Listener& l) { return l.id == args.id && l.label == call.label; });
    return std::string("null");
}

Result<std::string> event_emit(const OpCall& call) {
    FENNICK_TRY_ASSIGN(const EmitArgs args, json::read_record<EmitArgs>(call.args));
    const QString payload_json = QString::fromStdString(json::to_compact(json::to_json(args.payload)));
    // Delivered after the emitter's answer, to every listener of that label and name.
    for (const Listener& l : listeners()) {
        if (l.label != args.target || l.event != args.event) continue;
        ShellView* w = find_window(l.label);
        if (!w) continue;
        QTimer::singleShot(0, w->shell(),
                           [shell = w->shell(), id = l.id, name = QString::fromStdString(args.event), payload_json] {
                               emit shell->event(id, name, payload_json);
                           });
    }
    return std::string("null");
}

Result<std::string> url_open(const OpCall& call) {
    FENNICK_TRY_ASSIGN(const UrlArgs args, json::read_record<UrlArgs>(call.args));
    const QUrl parsed(QString::fromStdString(args.url), QUrl::StrictMode);
    if (!is_external_link_allowed(parsed)) return fail("url not allowed: " + args.url);
    if (!QDesktopServices::openUrl(parsed)) return fail("cannot open " + args.url);
    return std::string("null");
}

Result<std::string> notification_show(const OpCall& call) {
    FENNICK_TRY_ASSIGN(NotifyArgs args, json::read_record<NotifyArgs>(call.args));
    // The service may be slow: waited for on the pool, answered through the reply, which outlives
    // the window.
    const bool started = run_on_blocking_pool([reply = call.caller.reply_for(call.call_id),
                                               title = args.title.value_or("Fennick"), body = std::move(args.body)] {
        const Result<void> shown = platform::show_notification(title, body);
        if (shown)
            reply(true, "null");
        else
            reply(false, json::quote(shown.error().message()));
    });
    if (!started) return fail("cannot show the notification: no thread to wait for the service");
    return std::string();
}

// How an operation is answered: with the handler's result, or by the handler itself later.
enum class Reply { result, later };

struct Operation {
    std::string_view name;
    Reply reply;
    Result<std::string> (*run)(const OpCall&);
};

constexpr Operation OPERATIONS[] = {
    {"window.list", Reply::result, list_windows},
    {"window.show", Reply::result, window_op<platform::window_show>},
    {"window.hide", Reply::result, window_op<platform::window_hide>},
    {"window.center", Reply::result, window_op<platform::window_center>},
    {"window.focus", Reply::result, window_op<platform::window_focus>},
    {"window.unminimize", Reply::result, window_op<platform::window_unminimize>},
    {"window.is_minimized", Reply::result, window_is_minimized},
    {"window.set_size", Reply::result, window_set_size},
    {"window.create", Reply::result, window_create},
    {"event.listen", Reply::result, event_listen},
    {"event.unlisten", Reply::result, event_unlisten},
    {"event.emit", Reply::result, event_emit},
    {"url.open", Reply::result, url_open},
    {"notification.show", Reply::later, notification_show},
};

}  // namespace

void forget_listeners(std::string_view label) {
    std::erase_if(listeners(), [&](const Listener& l) { return l.label == label; });
}

void run_shell_operation(ShellObject& caller, int call_id, const std::string& op, const std::string& args_json) {
    const std::string label = caller.label().toStdString();
    if (!permitted(app_context().permissions, label, op)) {
        caller.answer(call_id, false, json::quote(refusal_text(label, op)));
        return;
    }
    const Operation* operation = nullptr;
    for (const Operation& o : OPERATIONS) {
        if (o.name == op) operation = &o;
    }
    auto args = json::parse(args_json.empty() ? "{}" : args_json);
    if (args) {
        if (auto r = json::expect_object(*args, "arguments"); !r) args = std::move(r).error();
    }
    if (!args) {
        caller.answer(call_id, false, json::quote("invalid args for " + op + ": " + args.error().message()));
        return;
    }
    if (!operation) {
        caller.answer(call_id, false, json::quote("unknown shell operation " + op));
        return;
    }
    auto result = operation->run(OpCall{caller, call_id, label, *args});
    if (!result)
        caller.answer(call_id, false, json::quote(result.error().message()));
    else if (operation->reply == Reply::result)
        caller.answer(call_id, true, *result);
}

}  // namespace fennick::app
