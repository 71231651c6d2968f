// The bind benchmark's reference: the least a program does to have two global shortcuts bound
// through the desktop portal. It connects to the session bus, creates a GlobalShortcuts session
// with two shortcuts, as the program proposes its own, and waits for the portal's answer; it
// prints "answered CODE" then and stays until ended, so that its session lives as long as it does.
//   fennick_portal_bind TOKEN
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <cstdio>

namespace {

struct Shortcut {
    QString id;
    QVariantMap properties;
};

}  // namespace

Q_DECLARE_METATYPE(Shortcut)

namespace {

QDBusArgument& operator<<(QDBusArgument& out, const Shortcut& s) {
    out.beginStructure();
    out << s.id << s.properties;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, Shortcut& s) {
    in.beginStructure();
    in >> s.id >> s.properties;
    in.endStructure();
    return in;
}

class Answer : public QObject {
    Q_OBJECT
public slots:
    void response(uint code, const QVariantMap&) {
        std::printf("answered %u\n", code);
        std::fflush(stdout);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) return 2;
    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<QList<Shortcut>>();
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString portal = QStringLiteral("org.freedesktop.portal.Desktop");
    const QString token = QStringLiteral("bench_bind");
    const QString request = QStringLiteral("/org/freedesktop/portal/desktop/request/") +
                            bus.baseService().mid(1).replace(u'.', u'_') + u'/' + token;
    Answer answer;
    if (!bus.connect(portal, request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"),
                     &answer, SLOT(response(uint, QVariantMap))))
        return 1;
    // Other keys than the program's: the two never contend for one.
    const QList<Shortcut> shortcuts{{QStringLiteral("first"),
                                     {{QStringLiteral("description"), QStringLiteral("first")},
                                      {QStringLiteral("preferred_trigger"), QStringLiteral("CTRL+ALT+g")}}},
                                    {QStringLiteral("second"),
                                     {{QStringLiteral("description"), QStringLiteral("second")},
                                      {QStringLiteral("preferred_trigger"), QStringLiteral("CTRL+ALT+y")}}}};
    QDBusMessage call = QDBusMessage::createMethodCall(portal, QStringLiteral("/org/freedesktop/portal/desktop"),
                                                       QStringLiteral("org.freedesktop.portal.GlobalShortcuts"),
                                                       QStringLiteral("CreateSession"));
    call.setArguments({QVariantMap{{QStringLiteral("handle_token"), token},
                                   {QStringLiteral("session_handle_token"), QString::fromLocal8Bit(argv[1])},
                                   {QStringLiteral("shortcuts"), QVariant::fromValue(shortcuts)}}});
    bus.send(call);  // the answer comes as the request's signal
    return app.exec();
}

#include "portal_bind.moc"
