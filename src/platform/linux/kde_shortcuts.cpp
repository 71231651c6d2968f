/*
 * Talks to kglobalaccel on the session D-Bus, building every call so that it never starts the
 * service. The two record queries go out asynchronously, and each answer callback later runs once
 * from the Qt event loop, with the decoded actions or an error text. Unregister calls are sent
 * without waiting for replies. Key combinations are also turned between Qt's combined integers and
 * shortcut text.
 */
#include "platform/linux/kde_shortcuts.hpp"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QKeySequence>
#include <QList>

#include <string>
#include <utility>

#include "platform/linux/portal_answers.hpp"

namespace fennick::platform {

namespace {

const QString SERVICE = QStringLiteral("org.kde.kglobalaccel");
const QString ACCEL_PATH = QStringLiteral("/kglobalaccel");
const QString ACCEL_INTERFACE = QStringLiteral("org.kde.KGlobalAccel");
const QString COMPONENT_INTERFACE = QStringLiteral("org.kde.kglobalaccel.Component");
// The reply's D-Bus signature: an array of structures with six strings and two int arrays.
const QString ACTIONS_TYPE = QStringLiteral("a(ssssssaiai)");
// A component, or the holders of one key, with more actions than this is no record to trust.
constexpr std::size_t MAX_ACTIONS = 4096;

// kglobalaccel names a component's object after it, every character but [A-Za-z0-9_] as "_".
QString component_path(const QString& component) {
    // Example: "my-app.desktop" becomes "/component/my_app_desktop".
    QString path = component;
    for (QChar& c : path)
        if (!(c == u'_' || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))) c = u'_';
    return QStringLiteral("/component/") + path;
}

QDBusMessage call_of(const QString& path, const QString& interface, const QString& method, const QVariantList& args) {
    QDBusMessage call = QDBusMessage::createMethodCall(SERVICE, path, interface, method);
    call.setArguments(args);
    // Outside Plasma, a call would start a kglobalaccel of its own.
    call.setAutoStartService(false);
    return call;
}

void ask_for_actions(const QDBusMessage& call, KdeActionsAnswer answer) {
    // The watcher is parented to the application and scheduled for deletion once its reply
    // arrives, so each one lasts about as long as its call.
    auto* watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [answer = std::move(answer)](QDBusPendingCallWatcher* w) {
                         w->deleteLater();
                         const QDBusMessage reply = w->reply();
                         if (reply.type() == QDBusMessage::ErrorMessage)
                             return answer(fail("kglobalaccel: " + reply.errorName().toStdString() + ": " +
                                                reply.errorMessage().toStdString()));
                         answer(read_kde_actions(reply));
                     });
}

}  // namespace

Result<std::vector<KdeAction>> read_kde_actions(const QDBusMessage& reply) {
    // The signature is checked before the array is walked, so a reply of another shape is reported
    // instead of being read field by field.
    if (reply.arguments().size() != 1 || dbus_type_of(reply.arguments().at(0)) != ACTIONS_TYPE)
        return fail("kglobalaccel answered a record of another type than " + ACTIONS_TYPE.toStdString());
    const auto list = qvariant_cast<QDBusArgument>(reply.arguments().at(0));
    std::vector<KdeAction> actions;
    list.beginArray();
    while (!list.atEnd()) {
        // The cap is checked before each element: MAX_ACTIONS actions pass, and one more fails the
        // whole reply.
        if (actions.size() == MAX_ACTIONS)
            return fail("kglobalaccel answered more than " + std::to_string(MAX_ACTIONS) + " actions");
        KdeAction action;
        QString friendly, component_friendly, context, context_friendly;
        QList<int> keys, default_keys;
        list.beginStructure();
        // All eight fields are read to move through the structure, but only name, component and
        // keys are kept.
        list >> action.name >> friendly >> action.component >> component_friendly >> context >> context_friendly >>
            keys >> default_keys;
        list.endStructure();
        // Zero entries are empty key slots and are dropped.
        for (int key : keys)
            if (key != 0) action.keys.push_back(key);
        actions.push_back(std::move(action));
    }
    list.endArray();
    return actions;
}

void read_kde_component(const QString& component, KdeActionsAnswer answer) {
    ask_for_actions(call_of(component_path(component), COMPONENT_INTERFACE, QStringLiteral("allShortcutInfos"), {}),
                    std::move(answer));
}

void read_kde_holders(int key, KdeActionsAnswer answer) {
    ask_for_actions(call_of(ACCEL_PATH, ACCEL_INTERFACE, QStringLiteral("getGlobalShortcutsByKey"), {key}),
                    std::move(answer));
}

void forget_kde_actions(const QString& component, const QStringList& names) {
    // Replies are not awaited, so failures are silent.
    for (const QString& name : names)
        QDBusConnection::sessionBus().asyncCall(
            call_of(ACCEL_PATH, ACCEL_INTERFACE, QStringLiteral("unregister"), {component, name}));
}

QString kde_key_text(int key) { return QKeySequence(key).toString(QKeySequence::PortableText); }

int kde_key_of(const QString& words) {
    // Several keys come joined by ", "; the first is the one the desktop shows first.
    const QKeySequence sequence =
        QKeySequence::fromString(words.section(QStringLiteral(", "), 0, 0), QKeySequence::NativeText);
    // Example: "Ctrl+Alt+K, Meta+K" keeps "Ctrl+Alt+K"; empty or unreadable text gives 0.
    return sequence.isEmpty() ? 0 : sequence[0].toCombined();
}

}  // namespace fennick::platform
