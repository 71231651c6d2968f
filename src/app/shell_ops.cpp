#include "app/shell_ops.hpp"

#include <QDesktopServices>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <thread>

#include "app/app_context.hpp"
#include "app/link_policy.hpp"
#include "app/shell_object.hpp"
#include "app/shell_window.hpp"
#include "common/json.hpp"
#include "platform/app_windows.hpp"
#include "platform/notifications.hpp"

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

Result<int> required_int(const json::Value& object, std::string_view key) {
    auto v = json::required(object, key);
    if (!v) return std::move(v).error();
    const json::Value& value = **v;
    if (value.kind != json::Kind::Number) return json::invalid_type(value, "an integer");
    double d = std::strtod(value.text.c_str(), nullptr);
    if (!std::isfinite(d) || d != std::floor(d) || d < -1e9 || d > 1e9) return json::invalid_type(value, "an integer");
    return static_cast<int>(d);
}

Result<bool> bool_or(const json::Value& object, std::string_view key, bool fallback) {
    auto v = json::optional_bool(object, key);
    if (!v) return std::move(v).error();
    return v->value_or(fallback);
}

Result<std::string> string_or(const json::Value& object, std::string_view key, std::string fallback) {
    auto v = json::optional_string(object, key);
    if (!v) return std::move(v).error();
    return v->value_or(std::move(fallback));
}

Result<ShellView*> window_arg(const json::Value& args) {
    auto label = json::required_string(args, "label");
    if (!label) return std::move(label).error();
    ShellView* w = find_window(*label);
    if (!w) return fail("window not found: " + *label);
    return w;
}

Result<WindowOptions> create_options(const json::Value& args) {
    WindowOptions o;
    auto label = json::required_string(args, "label");
    if (!label) return std::move(label).error();
    // Pages may create the settings window only, on one of the program's own paths.
    if (*label != "settings") return fail("window.create not allowed for label " + *label);
    o.label = *label;
    auto url = string_or(args, "url", "/settings");
    if (!url) return std::move(url).error();
    if (!app_url_for_path(QString::fromStdString(*url)).isValid()) return fail("window.create not allowed for url " + *url);
    o.url = *url;
    auto title = string_or(args, "title", "Fennick");
    if (!title) return std::move(title).error();
    o.title = *title;
    struct IntField { const char* key; int* out; };
    for (IntField f : {IntField{"width", &o.width}, {"height", &o.height}, {"min_width", &o.min_width},
                       {"min_height", &o.min_height}}) {
        if (!args.find(f.key)) continue;
        auto v = required_int(args, f.key);
        if (!v) return std::move(v).error();
        if (*v < 0) return fail(std::string("invalid ") + f.key);  // too large ones are fitted to the screen
        *f.out = *v;
    }
    struct BoolField { const char* key; bool* out; };
    for (BoolField f : {BoolField{"center", &o.center}, {"focus", &o.focus}, {"resizable", &o.resizable},
                        {"decorations", &o.decorations}, {"transparent", &o.transparent}, {"shadow", &o.shadow}}) {
        auto v = bool_or(args, f.key, *f.out);
        if (!v) return std::move(v).error();
        *f.out = *v;
    }
    return o;
}

// Answers null on success, the error's text otherwise (for the page's document of `generation`).
void answer_void(ShellObject& caller, int call_id, const Result<void>& r, int generation) {
    if (r) caller.answer(call_id, true, "null", generation);
    else caller.answer(call_id, false, json::quote(r.error().message()), generation);
}

Result<std::string> run(ShellObject& caller, int call_id, const std::string& op, const json::Value& args) {
    const std::string label = caller.label().toStdString();
    if (op == "window.list") {
        json::Json list = json::Json::array();
        for (const std::string& l : window_labels()) list.push_back(l);
        return json::to_compact(list);
    }
    using WindowOp = Result<void> (*)(std::string_view);
    static const std::pair<const char*, WindowOp> window_ops[] = {
        {"window.show", platform::window_show}, {"window.hide", platform::window_hide},
        {"window.center", platform::window_center}, {"window.focus", platform::window_focus},
        {"window.unminimize", platform::window_unminimize}};
    for (const auto& [name, fn] : window_ops) {
        if (op != name) continue;
        auto w = window_arg(args);
        if (!w) return std::move(w).error();
        FENNICK_TRY(fn((*w)->label()));
        return std::string("null");
    }
    if (op == "window.is_minimized") {
        auto w = window_arg(args);
        if (!w) return std::move(w).error();
        auto m = platform::window_is_minimized((*w)->label());
        if (!m) return std::move(m).error();
        return std::string(*m ? "true" : "false");
    }
    if (op == "window.set_size") {
        auto w = window_arg(args);
        if (!w) return std::move(w).error();
        auto width = required_int(args, "width");
        if (!width) return std::move(width).error();
        auto height = required_int(args, "height");
        if (!height) return std::move(height).error();
        FENNICK_TRY(set_size(**w, *width, *height));
        return std::string("null");
    }
    if (op == "window.create") {
        auto options = create_options(args);
        if (!options) return std::move(options).error();
        auto w = create_window(*options);
        if (!w) return std::move(w).error();
        return std::string("null");
    }
    if (op == "event.listen") {
        auto event = json::required_string(args, "event");
        if (!event) return std::move(event).error();
        int id = next_listener_id++;
        listeners().push_back({id, label, *event});
        return std::to_string(id);
    }
    if (op == "event.unlisten") {
        auto id = required_int(args, "id");
        if (!id) return std::move(id).error();
        std::erase_if(listeners(), [&](const Listener& l) { return l.id == *id && l.label == label; });
        return std::string("null");
    }
    if (op == "event.emit") {
        auto target = json::required_string(args, "target");
        if (!target) return std::move(target).error();
        auto event = json::required_string(args, "event");
        if (!event) return std::move(event).error();
        const json::Value* payload = args.find("payload");
        const QString payload_json = QString::fromStdString(payload ? json::to_compact(json::to_json(*payload)) : "null");
        // Delivered after the emitter's answer, to every listener of that label and name.
        for (const Listener& l : listeners()) {
            if (l.label != *target || l.event != *event) continue;
            ShellView* w = find_window(l.label);
            if (!w) continue;
            QTimer::singleShot(0, w->shell(), [shell = w->shell(), id = l.id, name = QString::fromStdString(*event),
                                               payload_json] { emit shell->event(id, name, payload_json); });
        }
        return std::string("null");
    }
    if (op == "url.open") {
        auto url = json::required_string(args, "url");
        if (!url) return std::move(url).error();
        const QUrl parsed(QString::fromStdString(*url), QUrl::StrictMode);
        if (!is_external_link_allowed(parsed)) return fail("url not allowed: " + *url);
        if (!QDesktopServices::openUrl(parsed)) return fail("cannot open " + *url);
        return std::string("null");
    }
    if (op == "notification.show") {
        auto title = string_or(args, "title", "Fennick");
        if (!title) return std::move(title).error();
        auto body = json::required_string(args, "body");
        if (!body) return std::move(body).error();
        // The service may be slow: wait for it off the UI thread.
        std::thread([&caller, call_id, generation = caller.generation(), title = *title, body = *body] {
            answer_void(caller, call_id, platform::show_notification(title, body), generation);
        }).detach();
        return std::string();  // answered by the thread
    }
    return fail("unknown shell operation " + op);
}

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
    auto args = json::parse(args_json.empty() ? "{}" : args_json);
    if (args) {
        if (auto r = json::expect_object(*args, "arguments"); !r) args = std::move(r).error();
    }
    if (!args) {
        caller.answer(call_id, false, json::quote("invalid args for " + op + ": " + args.error().message()));
        return;
    }
    auto result = run(caller, call_id, op, *args);
    if (!result) caller.answer(call_id, false, json::quote(result.error().message()));
    else if (!result->empty()) caller.answer(call_id, true, *result);
}

}  // namespace fennick::app
