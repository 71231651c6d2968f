// The answers of the desktop portal and of KDE's kglobalaccel as they arrive over D-Bus, sent
// through a peer-to-peer connection of the test's own (no bus, no portal): a value of another type
// than documented, a missing one, a list out of bounds or a session of another caller is that
// request's refusal, with a text that says what came; nothing is taken apart before its type is
// known. Beside them, the names the desktop keeps the hotkeys under and the keys it names.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusServer>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QList>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "hotkeys/hotkey.hpp"
#include "platform/linux/kde_shortcuts.hpp"
#include "platform/linux/key_grabs.hpp"
#include "platform/linux/portal_answers.hpp"
#include "platform/linux/portal_hotkeys.hpp"
#include "platform/linux/qt_key.hpp"

// The shapes a portal may send: the documented one and others of its values' names.
struct Entry {
    // Sent as the D-Bus structure (sa{sv}): a shortcut's id and its properties; a list of these is
    // the documented a(sa{sv}).
    QString id;
    QVariantMap properties;
};
// The structure (ss), sent only as a wrong shape: a list a(ss) where shortcuts or results are
// expected.
struct Pair {
    QString a, b;
};
// Six strings followed by two int arrays, giving the signature (ssssssaiai) of one kglobalaccel
// action.
struct KdeInfo {
    QString name, friendly, component, component_friendly, context, context_friendly;
    // Keys in Qt's int encoding, which qt_key_of also produces.
    QList<int> keys, default_keys;
};
// These must be declared at global scope, outside the namespaces, so that QVariant can hold these
// types; their D-Bus registration happens in Link.
Q_DECLARE_METATYPE(Entry)
Q_DECLARE_METATYPE(Pair)
Q_DECLARE_METATYPE(KdeInfo)

QDBusArgument& operator<<(QDBusArgument& a, const Entry& e) {
    // beginStructure and endStructure make the fields one D-Bus structure, not loose values next
    // to each other.
    a.beginStructure();
    a << e.id << e.properties;
    a.endStructure();
    return a;
}
// Reads the fields in the same order operator<< writes them.
const QDBusArgument& operator>>(const QDBusArgument& a, Entry& e) {
    a.beginStructure();
    a >> e.id >> e.properties;
    a.endStructure();
    return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const Pair& p) {
    a.beginStructure();
    a << p.a << p.b;
    a.endStructure();
    return a;
}
// Reads the two strings in the order they were written.
const QDBusArgument& operator>>(const QDBusArgument& a, Pair& p) {
    a.beginStructure();
    a >> p.a >> p.b;
    a.endStructure();
    return a;
}
// This field order fixes the signature (ssssssaiai) that read_kde_actions expects.
QDBusArgument& operator<<(QDBusArgument& a, const KdeInfo& i) {
    a.beginStructure();
    a << i.name << i.friendly << i.component << i.component_friendly << i.context << i.context_friendly << i.keys
      << i.default_keys;
    a.endStructure();
    return a;
}
// Reads the fields in the order operator<< writes them.
const QDBusArgument& operator>>(const QDBusArgument& a, KdeInfo& i) {
    a.beginStructure();
    a >> i.name >> i.friendly >> i.component >> i.component_friendly >> i.context >> i.context_friendly >> i.keys >>
        i.default_keys;
    a.endStructure();
    return a;
}

namespace fennick::platform {
namespace {

// This caller's session path; in the tests below a session handle is taken only when it lies
// exactly one part below it, judged by path parts and not by text prefix.
const QString OURS = QStringLiteral("/org/freedesktop/portal/desktop/session/1_42");

// QDBusServer and QDBusConnection need a Qt application object; a function-local static creates
// one on first use and keeps it for the rest of the process.
QCoreApplication& application() {
    // argc and argv are static because QCoreApplication keeps references to them for as long as it
    // lives.
    static int argc = 1;
    static char name[] = "test_platform_portal_answers";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Every message that reaches it, kept as it arrived.
class Receiver : public QDBusVirtualObject {
public:
    // The lock lets handleMessage and take run on different threads.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        {
            std::lock_guard lock(mutex_);
            received_.push_back(message);
        }
        // An empty reply answers the call, so the sender's pending call ends instead of waiting
        // for its timeout.
        connection.send(message.createReply());
        return true;
    }
    // Returns no introspection data; the test calls its one path by name.
    QString introspect(const QString&) const override { return {}; }
    // Hands out the oldest message first, or nothing while no message has arrived.
    std::optional<QDBusMessage> take() {
        std::lock_guard lock(mutex_);
        if (received_.empty()) return std::nullopt;
        QDBusMessage m = received_.front();
        received_.erase(received_.begin());
        return m;
    }

private:
    std::mutex mutex_;
    std::vector<QDBusMessage> received_;
};

// A peer-to-peer link: what one end sends, the other reads as the program would.
class Link {
public:
    // Listens on a fresh socket below /tmp; no message bus is involved.
    Link() : server_(QStringLiteral("unix:tmpdir=/tmp")) {
        // The application object must exist before any D-Bus object is used.
        application();
        // Each shape and its list is registered so that QDBusArgument can marshal it when it is
        // carried.
        qDBusRegisterMetaType<Entry>();
        qDBusRegisterMetaType<QList<Entry>>();
        qDBusRegisterMetaType<Pair>();
        qDBusRegisterMetaType<QList<Pair>>();
        qDBusRegisterMetaType<KdeInfo>();
        qDBusRegisterMetaType<QList<KdeInfo>>();
        // Each incoming connection gets the receiver at /answers; server_ is the lambda's context,
        // so the connection ends when server_ goes.
        QObject::connect(&server_, &QDBusServer::newConnection, &server_, [this](const QDBusConnection& c) {
            QDBusConnection(c).registerVirtualObject(QStringLiteral("/answers"), &receiver_);
        });
        // The client end, named so that the destructor can disconnect it; it is held in an
        // optional because it is made only here.
        client_.emplace(QDBusConnection::connectToPeer(server_.address(), QStringLiteral("portal-answers-test")));
    }
    ~Link() { QDBusConnection::disconnectFromPeer(QStringLiteral("portal-answers-test")); }

    // The arguments as the other end receives them.
    QDBusMessage carry(const QVariantList& arguments) {
        // The service is empty because a peer-to-peer connection has no bus names.
        QDBusMessage call = QDBusMessage::createMethodCall(QString(), QStringLiteral("/answers"),
                                                           QStringLiteral("test.Answers"), QStringLiteral("Answer"));
        call.setArguments(arguments);
        // Sent without waiting; the message arrives only while the event loop turns, which the
        // loop below does.
        client_->asyncCall(call);
        QElapsedTimer waited;
        waited.start();
        // Up to 20 seconds, with 50 ms of event processing on each turn.
        while (waited.elapsed() < 20000) {
            if (auto m = receiver_.take()) return *m;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        // On a timeout an empty message is returned, so the reader under test fails as well and
        // both failures show.
        ADD_FAILURE() << "the message never arrived";
        return {};
    }

private:
    QDBusServer server_;
    Receiver receiver_;
    std::optional<QDBusConnection> client_;
};

// One link for every test in the process, made on first use.
Link& link() {
    static Link l;
    return l;
}

// A list of entries wrapped as a QVariant of type a(sa{sv}).
QVariant entries(const QList<Entry>& list) { return QVariant::fromValue(list); }
// Every entry has a description; trigger_description is added only for a valid variant, so passing
// {} gives an entry with no trigger.
Entry entry(const QString& id, const QVariant& trigger) {
    Entry e{id, {{QStringLiteral("description"), QStringLiteral("呼出窗口")}}};
    if (trigger.isValid()) e.properties.insert(QStringLiteral("trigger_description"), trigger);
    return e;
}

// A Response of CreateSession: the code, then the results.
QDBusMessage response(const QVariantMap& results, const QVariant& code = QVariant::fromValue(0u)) {
    // The arguments of a Response: u and then a{sv}, with code 0 unless another is given.
    return link().carry({code, results});
}

TEST(PortalAnswers, AWellFormedAnswerIsRead) {
    const QDBusMessage m = response(
        {{QStringLiteral("shortcuts"), entries({entry(QStringLiteral("show_capture"), QStringLiteral("Ctrl+Alt+J")),
                                                entry(QStringLiteral("quick_append_clipboard"), {})})},
         {QStringLiteral("session_handle"), OURS + QStringLiteral("/Fennick")}});
    // read_response checks only the outer shape; the values inside are read by the calls that
    // follow.
    auto r = read_response(m);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r->code, 0u);
    auto shortcuts = read_shortcuts(r->results.value(QStringLiteral("shortcuts")));
    ASSERT_TRUE(shortcuts.ok()) << shortcuts.error().message();
    ASSERT_EQ(shortcuts->size(), 2u);
    EXPECT_EQ((*shortcuts)[0].id, QStringLiteral("show_capture"));
    EXPECT_EQ((*shortcuts)[0].trigger, QStringLiteral("Ctrl+Alt+J"));
    // The entry without trigger_description reads as an empty trigger, not as a refusal.
    EXPECT_EQ((*shortcuts)[1].trigger, QString());
    // Here the handle comes as a string: OURS with one part added.
    auto handle = read_session_handle(r->results, OURS);
    ASSERT_TRUE(handle.ok()) << handle.error().message();
    EXPECT_EQ(*handle, OURS + QStringLiteral("/Fennick"));
    // The documented type of the handle is read as well.
    auto path = read_session_handle(
        read_response(response({{QStringLiteral("session_handle"),
                                 QVariant::fromValue(QDBusObjectPath(OURS + QStringLiteral("/Fennick")))}}))
            ->results,
        OURS);
    EXPECT_TRUE(path.ok());
}

TEST(PortalAnswers, ShortcutListsOfAnotherShapeAreRefused) {
    QList<Entry> huge;
    // 100,000 entries, far past the limit of 256, so this list is refused for its length alone.
    for (int i = 0; i < 100000; ++i) huge.append(entry(QStringLiteral("s%1").arg(i), QStringLiteral("Ctrl+Alt+J")));
    const struct {
        const char* name;
        QVariant shortcuts;
        std::string error;
    } cases[] = {
        {"a(ss)", QVariant::fromValue(QList<Pair>{{QStringLiteral("show_capture"), QStringLiteral("Ctrl+Alt+J")}}),
         "shortcuts of type a(ss), not a(sa{sv})"},
        {"a{sv}", QVariantMap{{QStringLiteral("show_capture"), QStringLiteral("Ctrl+Alt+J")}},
         "shortcuts of type a{sv}, not a(sa{sv})"},
        {"a string", QStringLiteral("show_capture"), "shortcuts of type s, not a(sa{sv})"},
        {"a number", QVariant::fromValue(7u), "shortcuts of type u, not a(sa{sv})"},
        {"a trigger of type u", entries({entry(QStringLiteral("show_capture"), QVariant::fromValue(5u))}),
         "a shortcut's trigger_description of type u, not s"},
        {"a trigger of a thousand characters", entries({entry(QStringLiteral("show_capture"), QString(1000, u'J'))}),
         "a shortcut's trigger_description longer than 256 characters"},
        {"100,000 shortcuts", entries(huge), "a list of more than 256 shortcuts"},
    };
    // The outer shape (ua{sv}) is right in every case, so read_response succeeds and only
    // read_shortcuts refuses.
    for (const auto& c : cases) {
        auto r = read_response(response({{QStringLiteral("shortcuts"), c.shortcuts}}));
        ASSERT_TRUE(r.ok()) << c.name;
        auto shortcuts = read_shortcuts(r->results.value(QStringLiteral("shortcuts")));
        ASSERT_FALSE(shortcuts.ok()) << c.name;
        EXPECT_EQ(shortcuts.error().message(), c.error) << c.name;
    }
    // No list at all is no list of shortcuts either.
    auto missing = read_shortcuts(read_response(response({}))->results.value(QStringLiteral("shortcuts")));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message(), "shortcuts of type nothing, not a(sa{sv})");
}

TEST(PortalAnswers, OnlyASessionOfThisCallerIsTaken) {
    // 1_420 starts with the text 1_42 but names another session, and a handle two parts below OURS
    // is not this caller's either; both are refused.
    const struct {
        const char* name;
        QVariantMap results;
        std::string error;
    } cases[] = {
        {"none", {}, "no session_handle"},
        {"a uint32",
         {{QStringLiteral("session_handle"), QVariant::fromValue(3u)}},
         "a session_handle of type u, not o"},
        {"another caller's",
         {{QStringLiteral("session_handle"), QStringLiteral("/org/freedesktop/portal/desktop/session/1_99/Fennick")}},
         "a session_handle of another caller: /org/freedesktop/portal/desktop/session/1_99/Fennick"},
        {"below one of ours",
         {{QStringLiteral("session_handle"), OURS + QStringLiteral("/Fennick/deeper")}},
         "a session_handle of another caller: /org/freedesktop/portal/desktop/session/1_42/Fennick/deeper"},
        {"ours, as a prefix of another's",
         {{QStringLiteral("session_handle"), OURS + QStringLiteral("0/Fennick")}},
         "a session_handle of another caller: /org/freedesktop/portal/desktop/session/1_420/Fennick"},
        {"no object path",
         {{QStringLiteral("session_handle"), QStringLiteral("Fennick session")}},
         "a session_handle that is no object path"},
    };
    for (const auto& c : cases) {
        auto r = read_response(response(c.results));
        ASSERT_TRUE(r.ok()) << c.name;
        auto handle = read_session_handle(r->results, OURS);
        ASSERT_FALSE(handle.ok()) << c.name;
        EXPECT_EQ(handle.error().message(), c.error) << c.name;
    }
}

// The argument list as a whole must be (ua{sv}); the message names the signature that came.
TEST(PortalAnswers, AResponseOfAnotherTypeIsRefused) {
    const struct {
        const char* name;
        QVariantList arguments;
        std::string error;
    } cases[] = {
        {"the code as a string", {QStringLiteral("0"), QVariantMap{}}, "the answer is of type (sa{sv}), not (ua{sv})"},
        {"no results", {QVariant::fromValue(0u)}, "the answer is of type (u), not (ua{sv})"},
        {"a list for the results",
         {QVariant::fromValue(0u), QVariant::fromValue(QList<Pair>{})},
         "the answer is of type (ua(ss)), not (ua{sv})"},
        {"nothing", {}, "the answer is of type (), not (ua{sv})"},
    };
    for (const auto& c : cases) {
        // carry sends the arguments exactly as listed, without response()'s default code.
        auto r = read_response(link().carry(c.arguments));
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error().message(), c.error) << c.name;
    }
}

// The ShortcutsChanged signal must be (oa(sa{sv})): an object path, then the shortcut list.
TEST(PortalAnswers, ShortcutsChangedIsReadOnlyInItsOwnType) {
    auto changed = read_shortcuts_changed(
        link().carry({QVariant::fromValue(QDBusObjectPath(OURS + QStringLiteral("/Fennick"))),
                      entries({entry(QStringLiteral("show_capture"), QStringLiteral("Ctrl+Alt+K"))})}));
    ASSERT_TRUE(changed.ok()) << changed.error().message();
    EXPECT_EQ(changed->session, OURS + QStringLiteral("/Fennick"));
    ASSERT_EQ(changed->shortcuts.size(), 1u);
    EXPECT_EQ(changed->shortcuts[0].trigger, QStringLiteral("Ctrl+Alt+K"));
    // The session is sent as a string s; ShortcutsChanged refuses it, although a session_handle
    // inside a Response is accepted as a string.
    auto odd =
        read_shortcuts_changed(link().carry({OURS + QStringLiteral("/Fennick"), QVariant::fromValue(QList<Pair>{})}));
    ASSERT_FALSE(odd.ok());
    EXPECT_EQ(odd.error().message(), "ShortcutsChanged of type (sa(ss)), not (oa(sa{sv}))");
}

TEST(KdeRecord, ActionsAndTheirKeysAreReadAndOddRecordsRefused) {
    // The Qt key code of Ctrl+Alt+J as the program computes it, so the record and the expected
    // keys agree.
    const int ctrl_alt_j = qt_key_of(Hotkey{modifier_ctrl | modifier_alt, 'j', 0});
    const QList<KdeInfo> record = {
        {QStringLiteral("show_capture"),
         QStringLiteral("呼出窗口"),
         QStringLiteral("Fennick"),
         QStringLiteral("Fennick"),
         QStringLiteral("default"),
         QStringLiteral("Default Context"),
         {ctrl_alt_j},
         {ctrl_alt_j}},
        // kglobalaccel's "no key": one key of 0.
        {QStringLiteral("quick_append_clipboard"),
         QStringLiteral("快速保存剪贴板"),
         QStringLiteral("Fennick"),
         QStringLiteral("Fennick"),
         QStringLiteral("default"),
         QStringLiteral("Default Context"),
         {0},
         {0}},
    };
    // kglobalaccel's reply: one argument of type a(ssssssaiai).
    auto actions = read_kde_actions(link().carry({QVariant::fromValue(record)}));
    ASSERT_TRUE(actions.ok()) << actions.error().message();
    ASSERT_EQ(actions->size(), 2u);
    EXPECT_EQ((*actions)[0].name, QStringLiteral("show_capture"));
    EXPECT_EQ((*actions)[0].component, QStringLiteral("Fennick"));
    EXPECT_EQ((*actions)[0].keys, std::vector<int>{ctrl_alt_j});
    // The key list {0} reads as no keys at all.
    EXPECT_TRUE((*actions)[1].keys.empty());
    EXPECT_EQ(kde_key_text(ctrl_alt_j), QStringLiteral("Ctrl+Alt+J"));

    QList<KdeInfo> huge;
    // 5,000 copies of one action, past the limit of 4096.
    for (int i = 0; i < 5000; ++i) huge.append(record[0]);
    // Extra arguments are refused even when the first one is a well-formed record.
    const struct {
        const char* name;
        QVariantList reply;
        std::string error;
    } cases[] = {
        {"a list of pairs",
         {QVariant::fromValue(QList<Pair>{})},
         "kglobalaccel answered a record of another type than a(ssssssaiai)"},
        {"two values",
         {QVariant::fromValue(record), 1},
         "kglobalaccel answered a record of another type than a(ssssssaiai)"},
        {"5,000 actions", {QVariant::fromValue(huge)}, "kglobalaccel answered more than 4096 actions"},
    };
    for (const auto& c : cases) {
        auto r = read_kde_actions(link().carry(c.reply));
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error().message(), c.error) << c.name;
    }
}

// Parses both combinations; the registration takes the parsed hotkey, the action name and the id
// parse_hotkey gives the usual combination.
HotkeyRegistration registration(const char* name, const char* text, const char* usual) {
    auto hotkey = parse_hotkey(text);
    auto default_hotkey = parse_hotkey(usual);
    EXPECT_TRUE(hotkey.ok() && default_hotkey.ok()) << text;
    return {text, *hotkey, name, "", default_hotkey->id};
}

// The default keeps the name the desktop has always known; another combination is proposed
// under a name of its own, the same for the same combination however it is written.
TEST(PortalShortcutId, AChangedHotkeyIsProposedUnderANameOfItsOwn) {
    // The default combination keeps the action name; any other combination gets the action name
    // followed by its modifiers in the order ctrl, alt, shift and then its key, with Num5 written
    // as kp_5.
    const struct {
        const char* text;
        const char* id;
    } cases[] = {
        {"Ctrl+Alt+J", "show_capture"},
        {"alt+ctrl+j", "show_capture"},
        {"Ctrl+Alt+N", "show_capture_ctrl_alt_n"},
        {"control+alt+n", "show_capture_ctrl_alt_n"},
        {"Ctrl+Alt+Num5", "show_capture_ctrl_alt_kp_5"},
        {"Ctrl+Alt+F5", "show_capture_ctrl_alt_f5"},
        {"Ctrl+Shift+Alt+Minus", "show_capture_ctrl_alt_shift_minus"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(portal_shortcut_id(registration("show_capture", c.text, "Ctrl+Alt+J")).toStdString(), c.id) << c.text;
}

TEST(PortalBackends, EachDesktopOfTheSessionNamesItsBackend) {
    // The desktop names are split at ":", and each one becomes a backend name in lower case, in
    // the same order.
    EXPECT_EQ(portal_backends_of("KDE"),
              std::vector<QString>{QStringLiteral("org.freedesktop.impl.portal.desktop.kde")});
    EXPECT_EQ(portal_backends_of("ubuntu:GNOME"),
              (std::vector<QString>{QStringLiteral("org.freedesktop.impl.portal.desktop.ubuntu"),
                                    QStringLiteral("org.freedesktop.impl.portal.desktop.gnome")}));
    // An empty desktop value names no backend.
    EXPECT_TRUE(portal_backends_of("").empty());
}

// The key a desktop names is compared with the hotkey's own: both as Qt encodes them.
TEST(QtKey, HotkeysAreTheKeysTheDesktopNames) {
    // The desktops write keys their own way (CTRL and k, Meta for Super, Return for Enter, "-" for
    // Minus), but as Qt key codes both sides agree.
    const struct {
        const char* text;
        const char* desktop;
    } cases[] = {
        {"Ctrl+Alt+J", "Ctrl+Alt+J"}, {"Ctrl+Alt+K", "CTRL+ALT+k"},     {"Ctrl+Alt+F5", "Ctrl+Alt+F5"},
        {"Ctrl+Alt+1", "Ctrl+Alt+1"}, {"Ctrl+Alt+Minus", "Ctrl+Alt+-"}, {"Shift+Super+Enter", "Shift+Meta+Return"},
    };
    for (const auto& c : cases) {
        auto hotkey = parse_hotkey(c.text);
        ASSERT_TRUE(hotkey.ok()) << c.text;
        // Must not be 0, the no-key value, or an unreadable desktop text would match it.
        EXPECT_NE(qt_key_of(*hotkey), 0) << c.text;
        EXPECT_EQ(qt_key_of(*hotkey), kde_key_of(QString::fromUtf8(c.desktop))) << c.text;
    }
    // Of a list of keys separated by ", ", only the first is taken.
    EXPECT_EQ(kde_key_of(QStringLiteral("Ctrl+Alt+K, Meta+K")), kde_key_of(QStringLiteral("Ctrl+Alt+K")));
    EXPECT_EQ(kde_key_of(QString()), 0);
}

TEST(KeyGrabNotice, EveryHotkeyIsNamed) {
    // All the hotkeys are named in one notice, joined with "and".
    EXPECT_EQ(key_grab_notice({"Ctrl+Alt+J", "Ctrl+Alt+V"}),
              "hotkeys Ctrl+Alt+J and Ctrl+Alt+V: using X11 key grabs, which see keys only while an X11 window has "
              "the focus");
}

}  // namespace
}  // namespace fennick::platform
