// One instance through the session bus: the first start owns the application id as its bus name
// and answers org.freedesktop.Application.Activate on the id's object path; a later start calls it.
#include "platform/single_instance.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QThread>
#include <QVariantMap>

#include <chrono>
#include <string>
#include <utility>

namespace fennick::platform {

namespace {

const QString APPLICATION_INTERFACE = QStringLiteral("org.freedesktop.Application");

// The desktop's rule: the id with "." as "/" and "-" as "_".
QString object_path(const QString& app_id) {
    QString path = QLatin1Char('/') + app_id;
    path.replace(QLatin1Char('.'), QLatin1Char('/')).replace(QLatin1Char('-'), QLatin1Char('_'));
    return path;
}

class ActivationObject : public QDBusVirtualObject {
public:
    ActivationObject(std::function<void()> activate, QObject* parent)
        : QDBusVirtualObject(parent), activate_(std::move(activate)) {}

    QString introspect(const QString&) const override {
        return QStringLiteral(
            "<interface name=\"org.freedesktop.Application\">"
            "<method name=\"Activate\"><arg type=\"a{sv}\" name=\"platform_data\" direction=\"in\"/></method>"
            "</interface>");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const bool ours = message.interface().isEmpty() || message.interface() == APPLICATION_INTERFACE;
        if (message.type() != QDBusMessage::MethodCallMessage || !ours ||
            message.member() != QLatin1String("Activate") || message.signature() != QLatin1String("a{sv}"))
            return false;
        // The answer goes once the window is up, so the later start ends after the hand-over.
        auto run = [this, message, connection] {
            activate_();
            connection.send(message.createReply());
        };
        if (QThread::currentThread() == thread())
            run();
        else
            QMetaObject::invokeMethod(this, run, Qt::QueuedConnection);
        return true;
    }

private:
    std::function<void()> activate_;
};

std::string text(const QDBusMessage& m) {
    return (m.errorName() + QStringLiteral(": ") + m.errorMessage()).toStdString();
}

}  // namespace

Result<InstanceOutcome> claim_single_instance(std::string_view app_id, std::function<void()> activate,
                                              std::chrono::milliseconds wait_limit) {
    using std::chrono::steady_clock;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return InstanceOutcome{InstanceClaim::unknown, "no session bus: " + bus.lastError().message().toStdString()};
    const QString name = QString::fromUtf8(app_id.data(), static_cast<qsizetype>(app_id.size()));
    const QString path = object_path(name);
    // The object stands before the name is claimed: whoever finds the name can call it at once.
    auto* object = new ActivationObject(std::move(activate), QCoreApplication::instance());
    if (!bus.registerVirtualObject(path, object)) {
        delete object;
        return InstanceOutcome{InstanceClaim::unknown, "cannot serve " + path.toStdString() + " on the session bus"};
    }
    const auto deadline = steady_clock::now() + wait_limit;
    for (;;) {
        const auto claimed = bus.interface()->registerService(name, QDBusConnectionInterface::DontQueueService,
                                                              QDBusConnectionInterface::DontAllowReplacement);
        if (!claimed.isValid()) {
            bus.unregisterObject(path);
            return InstanceOutcome{InstanceClaim::unknown, "cannot claim " + name.toStdString() + ": " +
                                                               claimed.error().message().toStdString()};
        }
        if (claimed.value() == QDBusConnectionInterface::ServiceRegistered)
            return InstanceOutcome{InstanceClaim::first, {}};

        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - steady_clock::now());
        if (left.count() <= 0) break;
        QDBusMessage call =
            QDBusMessage::createMethodCall(name, path, APPLICATION_INTERFACE, QStringLiteral("Activate"));
        call << QVariantMap();
        const QDBusMessage answer = bus.call(call, QDBus::Block, static_cast<int>(left.count()));
        if (answer.type() == QDBusMessage::ReplyMessage) {
            bus.unregisterObject(path);
            return InstanceOutcome{InstanceClaim::handed_over, {}};
        }
        // No answer in the time left, or the holder ended before or while it was asked: the next
        // round claims the name, asks a new holder or finds the time up.
        const auto kind = QDBusError(answer).type();
        if (kind == QDBusError::NoReply || kind == QDBusError::Timeout || kind == QDBusError::ServiceUnknown) continue;
        bus.unregisterObject(path);
        return fail("the running instance " + name.toStdString() + " refused the request: " + text(answer));
    }
    bus.unregisterObject(path);
    return fail("the running instance " + name.toStdString() + " did not answer within " + wait_text(wait_limit));
}

}  // namespace fennick::platform
