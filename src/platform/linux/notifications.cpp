// Notifications through org.freedesktop.Notifications on the session bus.
#include "platform/notifications.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace fennick::platform {

namespace {

// How long bus.call blocks waiting for the server's reply to Notify, in milliseconds.
constexpr int NOTIFY_TIMEOUT_MS = 3000;

}  // namespace

Result<void> show_notification(std::string_view title, std::string_view body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus the call is never built; the failure carries the connection's last
    // error text.
    if (!bus.isConnected()) return fail("no session bus: " + bus.lastError().message().toStdString());
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // Servers may read the body as markup: the text must reach the user as written.
    const QString escaped_body = QString::fromUtf8(body.data(), static_cast<qsizetype>(body.size())).toHtmlEscaped();
    // Notify's arguments in the order the notification spec fixes: app name, replaces_id 0 for a
    // new notification, no icon, summary, escaped body, no actions, no hints, and expire timeout
    // -1 for the server's default.
    call << QStringLiteral("Fennick") << uint(0) << QString()
         << QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())) << escaped_body << QStringList()
         << QVariantMap() << int(-1);
    QDBusMessage reply = bus.call(call, QDBus::Block, NOTIFY_TIMEOUT_MS);
    if (reply.type() == QDBusMessage::ErrorMessage)
        return fail(reply.errorName().toStdString() + ": " + reply.errorMessage().toStdString());
    // A reply that is neither an error nor a method return is reported as no answer.
    if (reply.type() != QDBusMessage::ReplyMessage) return fail("no answer from the notification service");
    return {};
}

}  // namespace fennick::platform
