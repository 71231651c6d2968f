#pragma once
// The desktop portal's answers, read with every value's D-Bus type checked before it is taken
// apart: a value of another type than the portal documents, a missing one or one out of bounds is
// that request's refusal, never a crash. Qt's D-Bus types only; no bus is needed to read them.
#include <QDBusMessage>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <cstddef>
#include <vector>

#include "common/result.hpp"

namespace fennick::platform {

// A list longer than this is no answer to a request for a few shortcuts.
inline constexpr std::size_t MAX_PORTAL_SHORTCUTS = 256;
// Longer ids and trigger descriptions are no shortcut's.
inline constexpr qsizetype MAX_PORTAL_TEXT = 256;

// One shortcut of a list: its id and, where the desktop says it, the keys that trigger it.
struct PortalShortcut {
    QString id;
    QString trigger;  // trigger_description, as the desktop words it; empty when not given
};

// A request's Response signal (u response, a{sv} results).
struct PortalResponse {
    uint code = 0;
    QVariantMap results;
};
Result<PortalResponse> read_response(const QDBusMessage& message);

// A list of shortcuts, a(sa{sv}), as CreateSession, BindShortcuts and ListShortcuts answer it
// under the key "shortcuts".
Result<std::vector<PortalShortcut>> read_shortcuts(const QVariant& value);

// The "session_handle" of CreateSession's results: an object path (xdg-desktop-portal 1.16 sends it
// as a string) below `own_sessions`, the path under which the portal keeps this caller's sessions.
Result<QString> read_session_handle(const QVariantMap& results, const QString& own_sessions);

// The ShortcutsChanged signal (o session_handle, a(sa{sv}) shortcuts).
struct ChangedShortcuts {
    QString session;
    std::vector<PortalShortcut> shortcuts;
};
Result<ChangedShortcuts> read_shortcuts_changed(const QDBusMessage& message);

// The D-Bus type of a value as read from a message ("s", "a(ss)", …), for error texts.
QString dbus_type_of(const QVariant& value);

}  // namespace fennick::platform
