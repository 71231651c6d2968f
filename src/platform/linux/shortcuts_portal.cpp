#include "platform/linux/shortcuts_portal.hpp"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "platform/linux/hotkey_names.hpp"
#include "platform/linux/preferred_trigger.hpp"
#include "platform/linux/request_path.hpp"
#include "platform/portable/hotkey_registry.hpp"

namespace fennick::platform::shortcuts_portal {

// One element of the portal's a(sa{sv}) shortcut lists: the id and its properties.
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

const QString SERVICE = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PATH = QStringLiteral("/org/freedesktop/portal/desktop");
const QString INTERFACE = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString REQUEST_INTERFACE = QStringLiteral("org.freedesktop.portal.Request");
const QString SESSION_INTERFACE = QStringLiteral("org.freedesktop.portal.Session");
const QString SHORTCUTS = QStringLiteral("shortcuts");
// Desktops that name the session's shortcuts after its token (KDE Plasma, for programs outside a
// sandbox) show the user this name, in the desktop's own shortcut settings.
const QString SESSION_TOKEN = QStringLiteral("Fennick");
// A portal being started by the bus may take a while; one that never answers must not keep the
// hotkeys from falling back to the key grabs.
constexpr int PROBE_TIMEOUT_MS = 10000;
// A request unanswered for this long counts as refused: its hotkeys go to the key grabs.
constexpr std::chrono::seconds ANSWER_BOUND{15};
// Binding may wait for the user's answer in a dialog of the desktop.
constexpr std::chrono::seconds BIND_BOUND{60};

// The registry tells shortcuts apart by their native keys; to the portal a key is its combination.
NativeKey portal_key(const Hotkey& s) { return {s.keysym, s.modifiers}; }

// A shortcut the registry took, as the portal names it.
struct Wanted {
    HotkeyRegistration registration;
    QString name;
    QVariantMap properties;
    enum class State { asked, served, handed_over } state = State::asked;
};

std::string text_of(const QString& s) { return s.toStdString(); }

Error refusal(const std::string& what, uint response) {
    if (response == 1) return Error::make(what + ": the request was cancelled");
    if (response == 2) return Error::make(what + ": the request failed");
    return Error::make(what + ": the request ended with response " + std::to_string(response));
}

QString session_path(const QVariant& handle) {
    // 1.16 answers with a string, the documentation says an object path.
    return handle.metaType() == QMetaType::fromType<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path()
                                                                       : handle.toString();
}

void close_session(const QString& path) {
    QDBusConnection::sessionBus().asyncCall(
        QDBusMessage::createMethodCall(SERVICE, path, SESSION_INTERFACE, QStringLiteral("Close")));
}

// The session, from its creation to the end of the process or until it serves no hotkey: it
// receives the presses, and hands over what the portal cannot serve.
class Session : public QObject {
    Q_OBJECT
public:
    Session(std::vector<Wanted> wanted, PortalFallback fallback)
        : QObject(QCoreApplication::instance()), wanted_(std::move(wanted)), fallback_(std::move(fallback)) {
        deadline_.setSingleShot(true);
        connect(&deadline_, &QTimer::timeout, this, [this] { unanswered(); });
    }

    void start() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        const bool listening = bus.connect(SERVICE, PATH, INTERFACE, QStringLiteral("Activated"), this,
                                           SLOT(activated(QDBusObjectPath, QString, qulonglong, QVariantMap))) &&
                               bus.connect(SERVICE, PATH, INTERFACE, QStringLiteral("Deactivated"), this,
                                           SLOT(deactivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
        if (!listening) return give_up(Error::make("the desktop portal's shortcut signals cannot be received"));
        auto* watcher = new QDBusServiceWatcher(SERVICE, bus, QDBusServiceWatcher::WatchForUnregistration, this);
        connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] { portal_gone(); });
        request(QStringLiteral("CreateSession"), {},
                {{QStringLiteral("session_handle_token"), SESSION_TOKEN}, {SHORTCUTS, QVariant::fromValue(entries())}},
                QStringLiteral("fennick_create"), SLOT(created(uint, QVariantMap)),
                "the desktop portal refused to create a shortcut session", ANSWER_BOUND);
    }

private slots:
    void created(uint response, const QVariantMap& results) {
        end_request();
        if (creation_given_up_) {
            // Too late: its hotkeys went to the key grabs, and the desktop must not keep them too.
            if (response == 0) close_session(session_path(results.value(QStringLiteral("session_handle"))));
            return settle();
        }
        if (response != 0) return give_up(refusal("the desktop portal did not create a shortcut session", response));
        session_ = session_path(results.value(QStringLiteral("session_handle")));
        if (session_.isEmpty())
            return give_up(Error::make("the desktop portal created a shortcut session without naming it"));
        QDBusConnection::sessionBus().connect(SERVICE, session_, SESSION_INTERFACE, QStringLiteral("Closed"), this,
                                              SLOT(closed(QVariantMap)));
        // Some desktops bind the shortcuts given with the session and answer with them; asking such
        // a desktop to bind them again opens its settings. Others answer with nothing: they are
        // asked what they keep from an earlier run.
        if (results.contains(SHORTCUTS)) {
            take_bound(results);
            return bind_the_rest();
        }
        request(QStringLiteral("ListShortcuts"), {QVariant::fromValue(QDBusObjectPath(session_))}, {},
                QStringLiteral("fennick_list"), SLOT(listed(uint, QVariantMap)),
                "the desktop portal refused to list the hotkeys", ANSWER_BOUND);
    }

    void listed(uint response, const QVariantMap& results) {
        end_request();
        if (response == 0) take_bound(results);  // else binding asks for all of them
        bind_the_rest();
    }

    void bound(uint response, const QVariantMap& results) {
        end_request();
        if (response != 0) return give_up(refusal("the desktop portal did not bind the hotkeys", response));
        // The desktop answers with the shortcuts it bound; one it left out has no trigger.
        if (!results.contains(SHORTCUTS))
            for (Wanted& w : wanted_)
                if (w.state == Wanted::State::asked) w.state = Wanted::State::served;
        take_bound(results);
        const auto unbound = in_state(Wanted::State::asked);
        if (!unbound.empty())
            hand_over(unbound, Error::make(hotkeys_named(texts(unbound)) + (unbound.size() == 1 ? " was" : " were") +
                                           " not bound by the desktop"));
        settle();
    }

    void closed(const QVariantMap&) {
        session_.clear();
        lose("the desktop portal closed their shortcut session");
    }

    void activated(const QDBusObjectPath& session, const QString& id, qulonglong, const QVariantMap&) {
        deliver(session, id, HotkeyState::pressed);
    }

    void deactivated(const QDBusObjectPath& session, const QString& id, qulonglong, const QVariantMap&) {
        deliver(session, id, HotkeyState::released);
    }

private:
    QList<Entry> entries(const std::vector<Wanted*>& some = {}) const {
        QList<Entry> list;
        for (const Wanted& w : wanted_)
            if (some.empty() || std::find(some.begin(), some.end(), &w) != some.end())
                list.append(Entry{w.name, w.properties});
        return list;
    }

    std::vector<Wanted*> in_state(Wanted::State state) {
        std::vector<Wanted*> out;
        for (Wanted& w : wanted_)
            if (w.state == state) out.push_back(&w);
        return out;
    }

    static std::vector<std::string> texts(const std::vector<Wanted*>& some) {
        std::vector<std::string> out;
        for (const Wanted* w : some) out.push_back(w->registration.text);
        return out;
    }

    void take_bound(const QVariantMap& results) {
        const auto listed = qdbus_cast<QList<Entry>>(results.value(SHORTCUTS));
        for (Wanted& w : wanted_)
            if (w.state == Wanted::State::asked &&
                std::any_of(listed.begin(), listed.end(), [&](const Entry& e) { return e.id == w.name; }))
                w.state = Wanted::State::served;
    }

    void bind_the_rest() {
        const auto rest = in_state(Wanted::State::asked);
        if (rest.empty()) return settle();
        request(QStringLiteral("BindShortcuts"),
                {QVariant::fromValue(QDBusObjectPath(session_)), QVariant::fromValue(entries(rest)), QString()}, {},
                QStringLiteral("fennick_bind"), SLOT(bound(uint, QVariantMap)),
                "the desktop portal refused to bind the hotkeys", BIND_BOUND);
    }

    // Calls a method of the portal that answers through a Request object: its Response goes to
    // `slot`, subscribed to on the path the token gives before the call can be answered; an answer
    // later than `bound` counts as a refusal.
    void request(const QString& method, QVariantList arguments, QVariantMap options, const QString& token,
                 const char* slot, std::string what, std::chrono::seconds bound) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        options.insert(QStringLiteral("handle_token"), token);
        const QString predicted =
            QString::fromStdString(portal_request_path(text_of(bus.baseService()), text_of(token)));
        if (!listen(predicted, slot)) return give_up(Error::make(what + ": its answer cannot be received"));
        method_ = method;
        bound_ = bound;
        deadline_.start(bound);
        arguments.append(options);
        QDBusMessage call = QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE, method);
        call.setArguments(arguments);
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, slot, predicted, what = std::move(what)](QDBusPendingCallWatcher* w) {
                    w->deleteLater();
                    // The Response may come before the reply to the call; then this request is over.
                    if (request_path_ != predicted) return;
                    QDBusPendingReply<QDBusObjectPath> reply = *w;
                    if (reply.isError()) {
                        end_request();
                        return give_up(Error::make(what + ": " + text_of(reply.error().name()) + ": " +
                                                   text_of(reply.error().message())));
                    }
                    // A portal that ignores the token answers on a path of its own.
                    if (reply.value().path() != predicted) {
                        disconnect_request();
                        if (!listen(reply.value().path(), slot)) {
                            end_request();
                            give_up(Error::make(what + ": its answer cannot be received"));
                        }
                    }
                });
    }

    bool listen(const QString& path, const char* slot) {
        request_path_ = path;
        request_slot_ = slot;
        return QDBusConnection::sessionBus().connect(SERVICE, path, REQUEST_INTERFACE, QStringLiteral("Response"), this,
                                                     slot);
    }

    void disconnect_request() {
        if (request_path_.isEmpty()) return;
        QDBusConnection::sessionBus().disconnect(SERVICE, request_path_, REQUEST_INTERFACE, QStringLiteral("Response"),
                                                 this, request_slot_);
        request_path_.clear();
    }

    void end_request() {
        deadline_.stop();
        disconnect_request();
    }

    void unanswered() {
        const Error why = Error::make("the desktop portal did not answer " + text_of(method_) + " within " +
                                      std::to_string(bound_.count()) + " s");
        if (session_.isEmpty()) {
            // The session may still come; its answer is awaited only to close it.
            creation_given_up_ = true;
            hand_over(in_state(Wanted::State::asked), why);
            return;
        }
        end_request();
        give_up(why);
    }

    // Everything not served yet goes to the fallback.
    void give_up(const Error& why) {
        hand_over(in_state(Wanted::State::asked), why);
        settle();
    }

    // What the portal served so far no longer works: the hotkeys go to the fallback.
    void lose(const std::string& why) {
        const auto served = in_state(Wanted::State::served);
        if (!served.empty())
            hand_over(served,
                      Error::make(hotkeys_named(texts(served)) + " no longer work through the desktop: " + why));
        settle();
    }

    void portal_gone() {
        if (!request_path_.isEmpty()) {
            end_request();
            creation_given_up_ = false;
            hand_over(in_state(Wanted::State::asked),
                      Error::make("the desktop portal left the session bus before it answered " + text_of(method_)));
        }
        session_.clear();  // gone with the portal
        lose("the desktop portal left the session bus");
    }

    void hand_over(const std::vector<Wanted*>& some, const Error& why) {
        if (some.empty()) return;
        std::vector<HotkeyRegistration> unserved;
        for (Wanted* w : some) {
            w->state = Wanted::State::handed_over;
            unserved.push_back(w->registration);
        }
        fallback_(unserved, why);
    }

    // A session that serves nothing is closed and forgotten, once no answer is awaited.
    void settle() {
        if (!in_state(Wanted::State::served).empty() || !in_state(Wanted::State::asked).empty()) return;
        if (!session_.isEmpty()) close_session(std::exchange(session_, QString()));
        if (request_path_.isEmpty()) deleteLater();
    }

    void deliver(const QDBusObjectPath& session, const QString& id, HotkeyState state) {
        if (session.path() != session_) return;
        for (const Wanted& w : wanted_)
            if (w.name == id && w.state == Wanted::State::served)
                dispatch_hotkey_event(hotkey_registry(), portal_key(w.registration.hotkey), state);
    }

    std::vector<Wanted> wanted_;
    PortalFallback fallback_;
    QTimer deadline_;
    QString method_;
    std::chrono::seconds bound_{0};
    QString request_path_;
    const char* request_slot_ = nullptr;
    QString session_;
    bool creation_given_up_ = false;
};

}  // namespace fennick::platform::shortcuts_portal

namespace fennick::platform {

using namespace shortcuts_portal;

void probe_shortcuts_portal(std::function<void(bool offered)> answer) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return answer(false);
    QDBusMessage call = QDBusMessage::createMethodCall(
        SERVICE, PATH, QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, PROBE_TIMEOUT_MS), QCoreApplication::instance());
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, watcher, [answer = std::move(answer)](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            QDBusPendingReply<QString> reply = *w;
            answer(!reply.isError() && reply.value().contains(QStringLiteral("<interface name=\"") + INTERFACE + "\""));
        });
}

void bind_portal_shortcuts(const std::vector<HotkeyRegistration>& shortcuts, HotkeyHandler handler,
                           const RefusalReport& refused, PortalFallback fallback) {
    qDBusRegisterMetaType<Entry>();
    qDBusRegisterMetaType<QList<Entry>>();
    // QtDBus finds a slot's parameter types by name, which only types in use have; without this
    // the signals' slots are refused without a word.
    qRegisterMetaType<QDBusObjectPath>();
    std::size_t taken = 0;
    const NativeHotkeyHooks hooks{[](const Hotkey& s) -> std::optional<NativeKey> {
                                      if (!preferred_trigger(s)) return std::nullopt;
                                      return portal_key(s);
                                  },
                                  [&](NativeKey) -> Result<void> {
                                      ++taken;
                                      return {};
                                  }};
    if (auto registered = register_hotkeys(hotkey_registry(), shortcuts, std::move(handler), hooks); !registered)
        refused(registered.error());
    // The registry takes a prefix of the list: it stops at the first refusal.
    std::vector<Wanted> wanted;
    for (std::size_t i = 0; i < taken; ++i) {
        const HotkeyRegistration& r = shortcuts[i];
        wanted.push_back(
            {r,
             QString::fromStdString(r.name),
             {{QStringLiteral("description"), QString::fromStdString(r.description)},
              {QStringLiteral("preferred_trigger"), QString::fromStdString(*preferred_trigger(r.hotkey))}}});
    }
    if (wanted.empty()) return;
    (new Session(std::move(wanted), std::move(fallback)))->start();
}

}  // namespace fennick::platform

#include "shortcuts_portal.moc"
