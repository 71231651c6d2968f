#include "platform/linux/shortcuts_portal.hpp"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QList>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>
#include <utility>

#include "platform/linux/request_path.hpp"
#include "platform/portable/hotkey_names.hpp"

namespace fennick::platform::shortcuts_portal {

// One element of the portal's a(sa{sv}) shortcut lists, as this program sends them.
struct Entry {
    QString id;
    QVariantMap properties;
};

}  // namespace fennick::platform::shortcuts_portal

Q_DECLARE_METATYPE(fennick::platform::shortcuts_portal::Entry)

namespace fennick::platform::shortcuts_portal {

QDBusArgument& operator<<(QDBusArgument& argument, const Entry& entry) {
    argument.beginStructure();
    argument << entry.id << entry.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Entry& entry) {
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.endStructure();
    return argument;
}

}  // namespace fennick::platform::shortcuts_portal

namespace fennick::platform {

namespace {

using shortcuts_portal::Entry;

const QString INTERFACE = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString REQUEST_INTERFACE = QStringLiteral("org.freedesktop.portal.Request");
const QString SESSION_INTERFACE = QStringLiteral("org.freedesktop.portal.Session");
const QString BACKEND_SESSION_INTERFACE = QStringLiteral("org.freedesktop.impl.portal.Session");
const QString SHORTCUTS = QStringLiteral("shortcuts");
// Desktops that name the session's shortcuts after its token (KDE Plasma, for programs outside a
// sandbox) show the user this name, in the desktop's own shortcut settings.
const QString SESSION_TOKEN = QStringLiteral("Fennick");
// A request unanswered for this long counts as refused: its hotkeys go elsewhere. A portal being
// started by the bus may take a while.
constexpr int ANSWER_BOUND_MS = 15000;
// Binding may wait for the user's answer in a dialog of the desktop.
constexpr int BIND_BOUND_MS = 60000;

// What a bus without such a portal answers to CreateSession.
bool no_such_portal(const QString& error) {
    return error == QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown") ||
           error == QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod") ||
           error == QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface") ||
           error == QStringLiteral("org.freedesktop.DBus.Error.UnknownObject");
}

std::string text_of(const QString& s) { return s.toStdString(); }

Error refusal(const std::string& what, uint response) {
    if (response == 1) return Error::make(what + ": the request was cancelled");
    if (response == 2) return Error::make(what + ": the request failed");
    return Error::make(what + ": the request ended with response " + std::to_string(response));
}

// Where the portal keeps this caller's sessions: every session it names for us lies below.
QString own_sessions() {
    QString sender = QDBusConnection::sessionBus().baseService();
    if (sender.startsWith(u':')) sender.remove(0, 1);
    sender.replace(u'.', u'_');
    return QStringLiteral("/org/freedesktop/portal/desktop/session/") + sender;
}

void close_session(const QString& path) {
    QDBusConnection::sessionBus().asyncCall(
        QDBusMessage::createMethodCall(PORTAL_SERVICE, path, SESSION_INTERFACE, QStringLiteral("Close")));
}

void register_types() {
    static const bool registered = [] {
        qDBusRegisterMetaType<Entry>();
        qDBusRegisterMetaType<QList<Entry>>();
        // QtDBus finds a slot's parameter types by name, which only types in use have; without this
        // the signals' slots are refused without a word.
        qRegisterMetaType<QDBusObjectPath>();
        return true;
    }();
    (void)registered;
}

}  // namespace

ShortcutsSession::ShortcutsSession(std::vector<SessionShortcut> shortcuts, SessionReports reports)
    : QObject(QCoreApplication::instance()), reports_(std::move(reports)), deadline_(new QTimer(this)) {
    register_types();
    for (SessionShortcut& s : shortcuts) wanted_.push_back({std::move(s)});
    deadline_->setSingleShot(true);
    connect(deadline_, &QTimer::timeout, this, [this] { unanswered(); });
}

QString ShortcutsSession::path() const { return session_known_ ? session_ : own_sessions() + u'/' + SESSION_TOKEN; }

QString ShortcutsSession::pending_method() const { return request_path_.isEmpty() ? QString() : method_; }

void ShortcutsSession::start() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    const bool listening =
        bus.connect(PORTAL_SERVICE, PORTAL_PATH, INTERFACE, QStringLiteral("Activated"), this,
                    SLOT(activated(QDBusObjectPath, QString, qulonglong, QVariantMap))) &&
        bus.connect(PORTAL_SERVICE, PORTAL_PATH, INTERFACE, QStringLiteral("Deactivated"), this,
                    SLOT(deactivated(QDBusObjectPath, QString, qulonglong, QVariantMap))) &&
        bus.connect(PORTAL_SERVICE, PORTAL_PATH, INTERFACE, QStringLiteral("ShortcutsChanged"), this,
                    SLOT(shortcuts_changed(QDBusMessage))) &&
        // Listened to before the session exists: a close while a request is
        // pending ends that request.
        bus.connect(PORTAL_SERVICE, path(), SESSION_INTERFACE, QStringLiteral("Closed"), this, SLOT(closed()));
    if (!listening) return give_up(Error::make("the desktop portal's shortcut signals cannot be received"));
    request(QStringLiteral("CreateSession"), {},
            {{QStringLiteral("session_handle_token"), SESSION_TOKEN}, {SHORTCUTS, entries({})}},
            QStringLiteral("fennick_create"), "the desktop portal refused to create a shortcut session",
            ANSWER_BOUND_MS);
}

void ShortcutsSession::abandon() {
    abandoned_ = true;
    end_request();
    for (Wanted& w : wanted_) w.state = State::handed_over;
    deleteLater();  // its signal connections go with it
}

void ShortcutsSession::responded(const QDBusMessage& message) {
    const QString method = method_;
    end_request();
    auto response = read_response(message);
    if (!response)
        return give_up(response.error().context("the desktop portal answered " + text_of(method) + " oddly"));
    if (method == QStringLiteral("CreateSession")) return created(*response);
    if (method == QStringLiteral("ListShortcuts")) return listed(*response);
    bound(*response);
}

void ShortcutsSession::created(const PortalResponse& response) {
    auto handle = read_session_handle(response.results, own_sessions());
    if (creation_given_up_) {
        // Too late: its hotkeys went elsewhere, and the desktop must not keep them too.
        if (response.code == 0 && handle) close_session(*handle);
        return settle();
    }
    if (response.code != 0)
        return give_up(refusal("the desktop portal did not create a shortcut session", response.code));
    if (!handle)
        return give_up(Error::make("the desktop portal answered CreateSession with " + handle.error().message()));
    if (*handle != path()) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.disconnect(PORTAL_SERVICE, path(), SESSION_INTERFACE, QStringLiteral("Closed"), this, SLOT(closed()));
        bus.connect(PORTAL_SERVICE, *handle, SESSION_INTERFACE, QStringLiteral("Closed"), this, SLOT(closed()));
    }
    session_ = *handle;
    session_known_ = true;
    // Some desktops bind the shortcuts given with the session and answer with them; asking such a
    // desktop to bind them again opens its settings. Others answer with nothing: they are asked
    // what they keep from an earlier run.
    if (response.results.contains(SHORTCUTS)) {
        if (!take_bound(response.results, "CreateSession")) return;
        return bind_the_rest();
    }
    request(QStringLiteral("ListShortcuts"), {QVariant::fromValue(QDBusObjectPath(session_))}, {},
            QStringLiteral("fennick_list"), "the desktop portal refused to list the hotkeys", ANSWER_BOUND_MS);
}

void ShortcutsSession::listed(const PortalResponse& response) {
    // A refused list only means that binding asks for all of them.
    if (response.code == 0 && !take_bound(response.results, "ListShortcuts")) return;
    bind_the_rest();
}

void ShortcutsSession::bound(const PortalResponse& response) {
    if (response.code != 0) return give_up(refusal("the desktop portal did not bind the hotkeys", response.code));
    // The desktop answers with the shortcuts it bound; one it left out has no trigger. An answer
    // without a list binds what was asked, with the keys proposed.
    if (!response.results.contains(SHORTCUTS)) {
        std::vector<PortalShortcut> all;
        for (Wanted* w : in_state(State::asked)) {
            w->state = State::served;
            all.push_back({w->shortcut.id, QString()});
        }
        if (!all.empty()) reports_.bound(all);
    } else if (!take_bound(response.results, "BindShortcuts")) {
        return;
    }
    const auto unbound = in_state(State::asked);
    if (!unbound.empty())
        hand_over(unbound, Error::make(hotkeys_named(texts(unbound)) + (unbound.size() == 1 ? " was" : " were") +
                                       " not bound by the desktop"));
    settle();
}

// The shortcuts of an answer that this session asked for become served; false when the answer is
// malformed, and then the request was refused.
bool ShortcutsSession::take_bound(const QVariantMap& results, const char* method) {
    auto listed = read_shortcuts(results.value(SHORTCUTS));
    if (!listed) {
        give_up(
            Error::make(std::string("the desktop portal answered ") + method + " with " + listed.error().message()));
        return false;
    }
    std::vector<PortalShortcut> bound;
    for (Wanted& w : wanted_) {
        if (w.state != State::asked) continue;
        const auto it = std::find_if(listed->begin(), listed->end(),
                                     [&](const PortalShortcut& s) { return s.id == w.shortcut.id; });
        if (it == listed->end()) continue;
        w.state = State::served;
        bound.push_back(*it);
    }
    if (!bound.empty()) reports_.bound(bound);
    return true;
}

void ShortcutsSession::bind_the_rest() {
    const auto rest = in_state(State::asked);
    if (rest.empty()) return settle();
    request(QStringLiteral("BindShortcuts"), {QVariant::fromValue(QDBusObjectPath(session_)), entries(rest), QString()},
            {}, QStringLiteral("fennick_bind"), "the desktop portal refused to bind the hotkeys", BIND_BOUND_MS);
}

// Calls a method of the portal that answers through a Request object: its Response is subscribed
// to on the path the token gives before the call can be answered; an answer later than `bound_ms`
// counts as a refusal.
void ShortcutsSession::request(const QString& method, QVariantList arguments, QVariantMap options, const QString& token,
                               std::string what, int bound_ms) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    options.insert(QStringLiteral("handle_token"), token);
    const QString predicted = QString::fromStdString(portal_request_path(text_of(bus.baseService()), text_of(token)));
    const auto listen = [this](const QString& at) {
        request_path_ = at;
        return QDBusConnection::sessionBus().connect(PORTAL_SERVICE, at, REQUEST_INTERFACE, QStringLiteral("Response"),
                                                     this, SLOT(responded(QDBusMessage)));
    };
    if (!listen(predicted)) return give_up(Error::make(what + ": its answer cannot be received"));
    method_ = method;
    bound_ms_ = bound_ms;
    deadline_->start(bound_ms);
    arguments.append(options);
    QDBusMessage call = QDBusMessage::createMethodCall(PORTAL_SERVICE, PORTAL_PATH, INTERFACE, method);
    call.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, predicted, listen, method, what = std::move(what)](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                // The Response may come before the reply to the call; then this request is over.
                if (request_path_ != predicted) return;
                const QDBusMessage reply = w->reply();
                if (reply.type() == QDBusMessage::ErrorMessage) {
                    end_request();
                    const bool absent = method == QStringLiteral("CreateSession") && no_such_portal(reply.errorName());
                    return give_up(
                        Error::make(what + ": " + text_of(reply.errorName()) + ": " + text_of(reply.errorMessage())),
                        absent);
                }
                // A portal that ignores the token answers on a path of its own.
                const QVariant handle = reply.arguments().value(0);
                if (handle.metaType() != QMetaType::fromType<QDBusObjectPath>()) {
                    end_request();
                    return give_up(Error::make(what + ": it answered with a request handle of type " +
                                               text_of(dbus_type_of(handle))));
                }
                if (const QString at = handle.value<QDBusObjectPath>().path(); at != predicted) {
                    QDBusConnection::sessionBus().disconnect(PORTAL_SERVICE, predicted, REQUEST_INTERFACE,
                                                             QStringLiteral("Response"), this,
                                                             SLOT(responded(QDBusMessage)));
                    if (!listen(at)) {
                        end_request();
                        give_up(Error::make(what + ": its answer cannot be received"));
                    }
                }
            });
}

void ShortcutsSession::end_request() {
    deadline_->stop();
    if (request_path_.isEmpty()) return;
    QDBusConnection::sessionBus().disconnect(PORTAL_SERVICE, request_path_, REQUEST_INTERFACE,
                                             QStringLiteral("Response"), this, SLOT(responded(QDBusMessage)));
    request_path_.clear();
}

void ShortcutsSession::unanswered() {
    const Error why = Error::make("the desktop portal did not answer " + text_of(method_) + " within " +
                                  std::to_string(bound_ms_ / 1000) + " s");
    if (!session_known_) {
        // The session may still come; its answer is awaited only to close it.
        creation_given_up_ = true;
        hand_over(in_state(State::asked), why);
        return;
    }
    end_request();
    give_up(why);
}

void ShortcutsSession::closed() {
    if (abandoned_) return;
    const QString pending = request_path_.isEmpty() ? QString() : method_;
    end_request();
    creation_given_up_ = false;
    if (const auto asked = in_state(State::asked); !asked.empty())
        hand_over(asked,
                  Error::make(pending.isEmpty() ? "the desktop portal closed the shortcut session"
                                                : "the desktop portal closed the shortcut session before it answered " +
                                                      text_of(pending)));
    if (const auto served = in_state(State::served); !served.empty())
        hand_over(served, Error::make(hotkeys_named(texts(served)) +
                                      " no longer work through the desktop: the desktop portal closed their "
                                      "shortcut session"));
    session_known_ = false;
    session_.clear();
    settle();
}

void ShortcutsSession::shortcuts_changed(const QDBusMessage& message) {
    if (abandoned_ || !session_known_) return;
    // A change of another session is none of ours, and one of odd type tells nothing.
    auto changed = read_shortcuts_changed(message);
    if (!changed || changed->session != session_) return;
    std::vector<PortalShortcut> ours;
    for (const PortalShortcut& s : changed->shortcuts)
        if (std::any_of(wanted_.begin(), wanted_.end(),
                        [&](const Wanted& w) { return w.state == State::served && w.shortcut.id == s.id; }))
            ours.push_back(s);
    if (!ours.empty()) reports_.changed(ours);
}

void ShortcutsSession::activated(const QDBusObjectPath& session, const QString& id, qulonglong, const QVariantMap&) {
    deliver(session, id, HotkeyState::pressed);
}

void ShortcutsSession::deactivated(const QDBusObjectPath& session, const QString& id, qulonglong, const QVariantMap&) {
    deliver(session, id, HotkeyState::released);
}

// Everything not served yet goes to the caller.
void ShortcutsSession::give_up(const Error& why, bool no_portal) {
    hand_over(in_state(State::asked), why, no_portal);
    settle();
}

void ShortcutsSession::hand_over(const std::vector<Wanted*>& some, const Error& why, bool no_portal) {
    if (some.empty() || abandoned_) return;
    std::vector<QString> ids;
    for (Wanted* w : some) {
        w->state = State::handed_over;
        ids.push_back(w->shortcut.id);
    }
    reports_.unbound(ids, why, no_portal);
}

// A session that serves nothing is closed and forgotten, once no answer is awaited.
void ShortcutsSession::settle() {
    if (abandoned_ || !in_state(State::served).empty() || !in_state(State::asked).empty()) return;
    if (session_known_) close_session(std::exchange(session_, QString()));
    session_known_ = false;
    if (request_path_.isEmpty()) {
        abandoned_ = true;
        deleteLater();
    }
}

std::vector<ShortcutsSession::Wanted*> ShortcutsSession::in_state(State state) {
    std::vector<Wanted*> out;
    for (Wanted& w : wanted_)
        if (w.state == state) out.push_back(&w);
    return out;
}

// The shortcuts as the portal takes them, all of them when `some` is empty.
QVariant ShortcutsSession::entries(const std::vector<Wanted*>& some) const {
    QList<Entry> list;
    for (const Wanted& w : wanted_)
        if (some.empty() || std::find(some.begin(), some.end(), &w) != some.end())
            list.append(Entry{w.shortcut.id,
                              {{QStringLiteral("description"), w.shortcut.description},
                               {QStringLiteral("preferred_trigger"), w.shortcut.preferred_trigger}}});
    return QVariant::fromValue(list);
}

std::vector<std::string> ShortcutsSession::texts(const std::vector<Wanted*>& some) const {
    std::vector<std::string> out;
    for (const Wanted* w : some) out.push_back(w->shortcut.text);
    return out;
}

void ShortcutsSession::deliver(const QDBusObjectPath& session, const QString& id, HotkeyState state) {
    if (abandoned_ || !session_known_ || session.path() != session_) return;
    for (const Wanted& w : wanted_)
        if (w.shortcut.id == id && w.state == State::served)
            dispatch_hotkey_event(hotkey_registry(), w.shortcut.key, state, HotkeyService::desktop);
}

void close_stale_session(const QString& path, const QString& backend, std::function<void()> done) {
    QDBusMessage call =
        backend.isEmpty()
            ? QDBusMessage::createMethodCall(PORTAL_SERVICE, path, SESSION_INTERFACE, QStringLiteral("Close"))
            : QDBusMessage::createMethodCall(backend, path, BACKEND_SESSION_INTERFACE, QStringLiteral("Close"));
    // A backend that left is not started again only to close a session it no longer knows.
    if (!backend.isEmpty()) call.setAutoStartService(false);
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, ANSWER_BOUND_MS),
                                                QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [done = std::move(done)](QDBusPendingCallWatcher* w) {
                         w->deleteLater();
                         done();
                     });
}

}  // namespace fennick::platform
