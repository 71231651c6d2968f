/*
 * Turns the desktop portal's replies and signals into plain structs, checking D-Bus signatures
 * before any value is taken apart. read_response and read_shortcuts_changed first compare the
 * whole message's signature, built by signature_of. read_shortcuts then walks an a(sa{sv}) array,
 * bounding the element count and each text's length. read_session_handle accepts an object path or
 * a string and requires it to be a direct child of the caller's own session prefix. dbus_type_of
 * names the type actually received, for the error texts.
 */
#include "platform/linux/portal_answers.hpp"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <string>

namespace fennick::platform {

namespace {

// Compared with the current signature of a still-marshalled QDBusArgument, not with a Qt type.
const QString SHORTCUTS_TYPE = QStringLiteral("a(sa{sv})");

std::string text_of(const QString& s) { return s.toStdString(); }

Unexpected wrong_type(const std::string& what, const QString& expected, const QVariant& value) {
    return fail(what + " of type " + text_of(dbus_type_of(value)) + ", not " + text_of(expected));
}

// The signature of a message's arguments, each one's type in turn.
QString signature_of(const QDBusMessage& message) {
    QString out;
    // The argument signatures are concatenated: a message carrying a uint and a map yields
    // "ua{sv}".
    for (const QVariant& argument : message.arguments()) out += dbus_type_of(argument);
    return out;
}

// "/" alone is accepted. Otherwise a trailing slash, an empty element ("//") or any character
// other than ASCII letters, digits, '_' and '/' rejects the path. Example: "/a/b_1" passes, while
// "/a//b" and "/a/" fail.
bool is_object_path(const QString& path) {
    if (!path.startsWith(u'/')) return false;
    if (path.size() == 1) return true;
    if (path.endsWith(u'/') || path.contains(QStringLiteral("//"))) return false;
    for (QChar c : path)
        if (!(c == u'/' || c == u'_' || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
              (c >= u'0' && c <= u'9')))
            return false;
    return true;
}

Result<QString> text_property(const QVariantMap& properties, const QString& key) {
    const auto it = properties.find(key);
    // A missing key is no error: it yields an empty string, which PortalShortcut.trigger takes as
    // "not given".
    if (it == properties.end()) return QString();
    if (it->metaType() != QMetaType::fromType<QString>())
        return wrong_type("a shortcut's " + text_of(key), QStringLiteral("s"), *it);
    // The length is counted in QString's UTF-16 units.
    if (it->toString().size() > MAX_PORTAL_TEXT)
        return fail("a shortcut's " + text_of(key) + " longer than " + std::to_string(MAX_PORTAL_TEXT) + " characters");
    return it->toString();
}

}  // namespace

QString dbus_type_of(const QVariant& value) {
    if (!value.isValid()) return QStringLiteral("nothing");
    // A value not yet demarshalled reports the signature at its current position, such as
    // "a(sa{sv})" for a whole array.
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        return value.value<QDBusArgument>().currentSignature();
    if (value.metaType() == QMetaType::fromType<QDBusVariant>()) return QStringLiteral("v");
    if (const char* signature = QDBusMetaType::typeToSignature(value.metaType())) return QString::fromLatin1(signature);
    // A type with no D-Bus signature falls back to Qt's type name, so the error text still names
    // something.
    return QString::fromLatin1(value.metaType().name());
}

Result<PortalResponse> read_response(const QDBusMessage& message) {
    if (const QString signature = signature_of(message); signature != QStringLiteral("ua{sv}"))
        return fail("the answer is of type (" + text_of(signature) + "), not (ua{sv})");
    PortalResponse response;
    // The signature check just passed guarantees exactly two arguments of these types, so at(0)
    // and at(1) exist.
    response.code = message.arguments().at(0).toUInt();
    const QVariant& results = message.arguments().at(1);
    // The map arrives either already as a QVariantMap or as a QDBusArgument that must be
    // demarshalled into results.
    if (results.metaType() == QMetaType::fromType<QVariantMap>())
        response.results = results.toMap();  // delivered within the process, never marshalled
    else
        qvariant_cast<QDBusArgument>(results) >> response.results;
    return response;
}

Result<std::vector<PortalShortcut>> read_shortcuts(const QVariant& value) {
    if (value.metaType() != QMetaType::fromType<QDBusArgument>() ||
        value.value<QDBusArgument>().currentSignature() != SHORTCUTS_TYPE)
        return wrong_type("shortcuts", SHORTCUTS_TYPE, value);
    const auto list = qvariant_cast<QDBusArgument>(value);
    std::vector<PortalShortcut> out;
    list.beginArray();
    while (!list.atEnd()) {
        // Checked before each element is read, so a list of exactly MAX_PORTAL_SHORTCUTS passes,
        // and one more element refuses the whole list.
        if (out.size() == MAX_PORTAL_SHORTCUTS)
            return fail("a list of more than " + std::to_string(MAX_PORTAL_SHORTCUTS) + " shortcuts");
        PortalShortcut shortcut;
        QVariantMap properties;
        list.beginStructure();
        // The reads mirror (sa{sv}): the id string, then the property map, between beginStructure
        // and endStructure.
        list >> shortcut.id >> properties;
        list.endStructure();
        if (shortcut.id.size() > MAX_PORTAL_TEXT)
            return fail("a shortcut id longer than " + std::to_string(MAX_PORTAL_TEXT) + " characters");
        // A trigger_description of the wrong type or too long refuses the whole list, not just
        // this shortcut.
        FENNICK_TRY_ASSIGN(shortcut.trigger, text_property(properties, QStringLiteral("trigger_description")));
        out.push_back(std::move(shortcut));
    }
    list.endArray();
    return out;
}

Result<QString> read_session_handle(const QVariantMap& results, const QString& own_sessions) {
    const auto it = results.find(QStringLiteral("session_handle"));
    if (it == results.end()) return fail("no session_handle");
    QString path;
    if (it->metaType() == QMetaType::fromType<QDBusObjectPath>())
        path = it->value<QDBusObjectPath>().path();
    else if (it->metaType() == QMetaType::fromType<QString>())
        path = it->toString();
    else
        return wrong_type("a session_handle", QStringLiteral("o"), *it);
    // The bound is four times the text limit, so paths up to 1024 characters pass.
    if (!is_object_path(path) || path.size() > 4 * MAX_PORTAL_TEXT)
        return fail("a session_handle that is no object path");
    // Example with own_sessions "/s/1_2": "/s/1_2/t" passes. "/s/1_2/t/u" fails because a further
    // slash follows the prefix, and "/s/1_23" fails the prefix check.
    if (!path.startsWith(own_sessions + u'/') || path.indexOf(u'/', own_sessions.size() + 1) != -1)
        return fail("a session_handle of another caller: " + text_of(path));
    return path;
}

Result<ChangedShortcuts> read_shortcuts_changed(const QDBusMessage& message) {
    if (const QString signature = signature_of(message); signature != QStringLiteral("oa(sa{sv})"))
        return fail("ShortcutsChanged of type (" + text_of(signature) + "), not (oa(sa{sv}))");
    ChangedShortcuts changed;
    // The "o" in the checked signature guarantees the first argument converts to QDBusObjectPath.
    changed.session = message.arguments().at(0).value<QDBusObjectPath>().path();
    FENNICK_TRY_ASSIGN(changed.shortcuts, read_shortcuts(message.arguments().at(1)));
    return changed;
}

}  // namespace fennick::platform
