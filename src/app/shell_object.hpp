#pragma once
// The one object a page of the program sees, published on its web channel as "shell": program
// commands (`invoke`), the shell's own operations (`call`), events and drag-and-drop. Arguments and
// answers travel as JSON text so that repeated keys can be refused.
#include <QObject>
#include <QString>

#include <memory>

#include "runtime/serial_queue.hpp"

class QWebEnginePage;

namespace fennick::app {

class ShellObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString label READ label CONSTANT)
public:
    ShellObject(QString label, QWebEnginePage* page, QObject* parent);
    QString label() const { return label_; }

    // Whether the page currently shows one of the program's own documents.
    bool page_is_ours() const;

    Q_INVOKABLE void invoke(int callId, const QString& command, const QString& argsJson);
    Q_INVOKABLE void call(int callId, const QString& op, const QString& argsJson);

    // Thread-safe: the answer is delivered on the UI thread.
    void answer(int callId, bool ok, const std::string& json);

signals:
    void answered(int callId, bool ok, const QString& payloadJson);
    void event(int listenerId, const QString& name, const QString& payloadJson);
    void dragDrop(const QString& eventJson);

private:
    QString label_;
    QWebEnginePage* page_;
    // This page's file commands run here, off the UI thread, answered in the order of its calls.
    std::shared_ptr<SerialQueue> queue_ = std::make_shared<SerialQueue>();
};

}  // namespace fennick::app
