#pragma once
// The one object a page of the program sees, published on its web channel as "shell": program
// commands (`invoke`), the shell's own operations (`call`), events and drag-and-drop. Arguments and
// answers travel as JSON text so that repeated keys can be refused.
#include <QObject>
#include <QString>

#include <atomic>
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

    // Thread-safe: the answer is delivered on the UI thread, unless the page has started a new
    // document since the call of that `generation` (ids of a dead document mean nothing to the new).
    // A long answer is held for the page to fetch (answeredAt) instead of passing the channel.
    void answer(int callId, bool ok, std::string json, int generation);
    void answer(int callId, bool ok, std::string json) { answer(callId, ok, std::move(json), generation()); }
    int generation() const { return generation_.load(); }
    // The page is being loaded anew (after its render process died): pending answers are dropped.
    void begin_new_document() { ++generation_; }

signals:
    void answered(int callId, bool ok, const QString& payloadJson);
    // The same as answered, for a payload held at that URL, to be fetched once.
    void answeredAt(int callId, bool ok, const QString& url);
    void event(int listenerId, const QString& name, const QString& payloadJson);
    void dragDrop(const QString& eventJson);

private:
    QString label_;
    QWebEnginePage* page_;
    // This page's file commands run here, off the UI thread, answered in the order of its calls.
    std::shared_ptr<SerialQueue> queue_ = std::make_shared<SerialQueue>();
    std::atomic<int> generation_{0};
};

}  // namespace fennick::app
