#pragma once
// One session of the desktop portal's global shortcuts (org.freedesktop.portal.GlobalShortcuts on
// the session bus), as Wayland desktops offer them: created with the shortcuts, which desktops
// that register them there bind without asking, then, for any not bound yet, asked to be bound
// (perhaps after asking the user). It reports what the desktop binds and with which keys, what it
// does not, and changes it makes later; presses and releases go to the process's hotkey registry.
// Everything runs on the UI thread, which never waits for the portal.
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "platform/linux/portal_answers.hpp"
#include "platform/portable/hotkey_registry.hpp"

class QTimer;

namespace fennick::platform {

// The portal and the object it serves on.
inline const QString PORTAL_SERVICE = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString PORTAL_PATH = QStringLiteral("/org/freedesktop/portal/desktop");

// A shortcut as a session asks for it.
struct SessionShortcut {
    QString id;        // the name the desktop keeps it under
    std::string text;  // the hotkey's setting, for error texts
    QString description;
    QString preferred_trigger;
    NativeKey key;  // its key in the hotkey registry, where the desktop serves it
};

// What a session reports, on the UI thread. `unbound` hands over each shortcut once at most: the
// desktop refused it, did not answer in time, left it unbound, or closed the session; `no_portal`
// when the session bus has no portal that offers global shortcuts at all.
struct SessionReports {
    std::function<void(const std::vector<PortalShortcut>& bound)> bound;
    std::function<void(const std::vector<QString>& ids, const Error& why, bool no_portal)> unbound;
    std::function<void(const std::vector<PortalShortcut>& changed)> changed;
};

class ShortcutsSession : public QObject {
    Q_OBJECT
public:
    ShortcutsSession(std::vector<SessionShortcut> shortcuts, SessionReports reports);
    void start();
    // Ends it without a word, where the portal or its backend left the bus: nothing is reported or
    // delivered any more, and the session is left for the caller to close where it lives.
    void abandon();
    // The session's object path: the one the portal named, or before its answer the one it will name.
    QString path() const;
    // The request awaiting its answer ("CreateSession", …), or none.
    QString pending_method() const;

private slots:
    void responded(const QDBusMessage& message);
    void closed();
    void shortcuts_changed(const QDBusMessage& message);
    void activated(const QDBusObjectPath& session, const QString& id, qulonglong, const QVariantMap&);
    void deactivated(const QDBusObjectPath& session, const QString& id, qulonglong, const QVariantMap&);

private:
    enum class State { asked, served, handed_over };
    struct Wanted {
        SessionShortcut shortcut;
        State state = State::asked;
    };
    void created(const PortalResponse& response);
    void listed(const PortalResponse& response);
    void bound(const PortalResponse& response);
    bool take_bound(const QVariantMap& results, const char* method);
    void bind_the_rest();
    void request(const QString& method, QVariantList arguments, QVariantMap options, const QString& token,
                 std::string what, int bound_ms);
    void end_request();
    void unanswered();
    void give_up(const Error& why, bool no_portal = false);
    void hand_over(const std::vector<Wanted*>& some, const Error& why, bool no_portal = false);
    void settle();
    std::vector<Wanted*> in_state(State state);
    QVariant entries(const std::vector<Wanted*>& some) const;
    std::vector<std::string> texts(const std::vector<Wanted*>& some) const;
    void deliver(const QDBusObjectPath& session, const QString& id, HotkeyState state);

    std::vector<Wanted> wanted_;
    SessionReports reports_;
    QTimer* deadline_;
    QString method_;  // of the request awaiting its answer
    int bound_ms_ = 0;
    QString request_path_;
    QString session_;
    bool session_known_ = false;
    bool creation_given_up_ = false;
    bool abandoned_ = false;
};

// Closes a session that outlived its portal: through the portal (which closes it at the desktop's
// backend too), or, where the portal itself left the bus, at the backend `backend`, which still
// holds its keys. `done` is called once it is closed or refused.
void close_stale_session(const QString& path, const QString& backend, std::function<void()> done);

}  // namespace fennick::platform
