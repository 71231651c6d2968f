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
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <algorithm>
#include <string>
#include <utility>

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
// A portal being started by the bus may take a while; one that never answers must not keep the
// hotkeys from falling back to the key grabs.
constexpr int PROBE_TIMEOUT_MS = 10000;

// The registry tells shortcuts apart by their native keys; to the portal a key is its combination.
NativeKey portal_key(const Hotkey& s) { return {s.keysym, s.modifiers}; }

// A shortcut the registry took, as the portal names it.
struct Wanted {
    QString name;
    std::string text;
    NativeKey key;
    QVariantMap properties;
};

std::string text_of(const QString& s) { return s.toStdString(); }

Error refusal(const std::string& what, uint response) {
    if (response == 1) return Error::make(what + ": the request was cancelled");
    if (response == 2) return Error::make(what + ": the request failed");
    return Error::make(what + ": the request ended with response " + std::to_string(response));
}

// The session, from its creation to the end of the process: it receives the presses.
class Session : public QObject {
    Q_OBJECT
public:
    Session(std::vector<Wanted> wanted, Result<void> registered, RegistrationDone done)
        : QObject(QCoreApplication::instance()),
          wanted_(std::move(wanted)),
          registered_(std::move(registered)),
          done_(std::move(done)) {}

    void start() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        const bool listening = bus.connect(SERVICE, PATH, INTERFACE, QStringLiteral("Activated"), this,
                                           SLOT(activated(QDBusObjectPath, QString, qulonglong, QVariantMap))) &&
                               bus.connect(SERVICE, PATH, INTERFACE, QStringLiteral("Deactivated"), this,
                                           SLOT(deactivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
        if (!listening) return finish(fail("the desktop portal's shortcut signals cannot be received"));
        request(QStringLiteral("CreateSession"), {},
                {{QStringLiteral("session_handle_token"), QStringLiteral("fennick_session")}},
                QStringLiteral("fennick_create"), SLOT(created(uint, QVariantMap)),
                "the desktop portal refused to create a shortcut session");
    }

private slots:
    void created(uint response, const QVariantMap& results) {
        end_request(SLOT(created(uint, QVariantMap)));
        if (response != 0) return finish(refusal("the desktop portal did not create a shortcut session", response));
        const QVariant handle = results.value(QStringLiteral("session_handle"));
        // 1.16 answers with a string, the documentation says an object path.
        session_ = handle.metaType() == QMetaType::fromType<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path()
                                                                               : handle.toString();
        if (session_.isEmpty()) return finish(fail("the desktop portal created a shortcut session without naming it"));

        QList<Entry> entries;
        for (const Wanted& w : wanted_) entries.append(Entry{w.name, w.properties});
        request(QStringLiteral("BindShortcuts"),
                {QVariant::fromValue(QDBusObjectPath(session_)), QVariant::fromValue(entries), QString()}, {},
                QStringLiteral("fennick_bind"), SLOT(bound(uint, QVariantMap)),
                "the desktop portal refused to bind the hotkeys");
    }

    void bound(uint response, const QVariantMap& results) {
        end_request(SLOT(bound(uint, QVariantMap)));
        if (response != 0) return finish(refusal("the desktop portal did not bind the hotkeys", response));
        // The desktop answers with the shortcuts it bound. One it left out has no trigger: its
        // refusal comes first, as a key grab's would, and the others work.
        Result<void> outcome = std::move(registered_);
        if (results.contains(QStringLiteral("shortcuts"))) {
            const auto entries = qdbus_cast<QList<Entry>>(results.value(QStringLiteral("shortcuts")));
            const auto unbound = std::stable_partition(wanted_.begin(), wanted_.end(), [&](const Wanted& w) {
                return std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.id == w.name; });
            });
            if (unbound != wanted_.end()) outcome = fail("hotkey " + unbound->text + " was not bound by the desktop");
            wanted_.erase(unbound, wanted_.end());
        }
        bound_ = !wanted_.empty();
        finish(std::move(outcome));
    }

    void activated(const QDBusObjectPath& session, const QString& id, qulonglong, const QVariantMap&) {
        deliver(session, id, HotkeyState::pressed);
    }

    void deactivated(const QDBusObjectPath& session, const QString& id, qulonglong, const QVariantMap&) {
        deliver(session, id, HotkeyState::released);
    }

private:
    // Calls a method of the portal that answers through a Request object: its Response goes to
    // `slot`, subscribed to on the path the token gives before the call can be answered.
    void request(const QString& method, QVariantList arguments, QVariantMap options, const QString& token,
                 const char* slot, std::string what) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        options.insert(QStringLiteral("handle_token"), token);
        const QString predicted =
            QString::fromStdString(portal_request_path(text_of(bus.baseService()), text_of(token)));
        if (!listen(predicted, slot)) return finish(fail(what + ": its answer cannot be received"));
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
                        end_request(slot);
                        return finish(fail(what + ": " + text_of(reply.error().name()) + ": " +
                                           text_of(reply.error().message())));
                    }
                    // A portal that ignores the token answers on a path of its own.
                    if (reply.value().path() != predicted) {
                        end_request(slot);
                        if (!listen(reply.value().path(), slot)) finish(fail(what + ": its answer cannot be received"));
                    }
                });
    }

    bool listen(const QString& path, const char* slot) {
        request_path_ = path;
        return QDBusConnection::sessionBus().connect(SERVICE, path, REQUEST_INTERFACE, QStringLiteral("Response"), this,
                                                     slot);
    }

    void end_request(const char* slot) {
        QDBusConnection::sessionBus().disconnect(SERVICE, request_path_, REQUEST_INTERFACE, QStringLiteral("Response"),
                                                 this, slot);
        request_path_.clear();
    }

    void deliver(const QDBusObjectPath& session, const QString& id, HotkeyState state) {
        if (!bound_ || session.path() != session_) return;
        for (const Wanted& w : wanted_)
            if (w.name == id) dispatch_hotkey_event(hotkey_registry(), w.key, state);
    }

    void finish(Result<void> outcome) {
        if (!bound_) {
            if (!session_.isEmpty())
                QDBusConnection::sessionBus().asyncCall(
                    QDBusMessage::createMethodCall(SERVICE, session_, SESSION_INTERFACE, QStringLiteral("Close")));
            deleteLater();
        }
        if (auto done = std::exchange(done_, nullptr)) done(std::move(outcome));
    }

    std::vector<Wanted> wanted_;
    Result<void> registered_;
    RegistrationDone done_;
    QString request_path_;
    QString session_;
    bool bound_ = false;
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
                           RegistrationDone done) {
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
    Result<void> registered = register_hotkeys(hotkey_registry(), shortcuts, std::move(handler), hooks);
    // The registry takes a prefix of the list: it stops at the first refusal.
    std::vector<Wanted> wanted;
    for (std::size_t i = 0; i < taken; ++i) {
        const HotkeyRegistration& r = shortcuts[i];
        wanted.push_back(
            {QString::fromStdString(r.name),
             r.text,
             portal_key(r.hotkey),
             {{QStringLiteral("description"), QString::fromStdString(r.description)},
              {QStringLiteral("preferred_trigger"), QString::fromStdString(*preferred_trigger(r.hotkey))}}});
    }
    if (wanted.empty()) return done(std::move(registered));
    (new Session(std::move(wanted), std::move(registered), std::move(done)))->start();
}

}  // namespace fennick::platform

#include "shortcuts_portal.moc"
