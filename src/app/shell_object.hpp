#pragma once
// The one object a page of the program sees, published on its web channel as "shell": program
// commands (`invoke`), the shell's own operations (`call`), events and drag-and-drop. Arguments and
// answers travel as JSON text so that repeated keys can be refused.
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "app/held_answers.hpp"
#include "app/shell_call.hpp"
#include "runtime/serial_queue.hpp"

namespace fennick::app {

class ShellObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString label READ label CONSTANT)
    // The document the page shows now, as its channel read it when it started: every call names it,
    // so that a call of a document that is gone is known for one whenever it arrives. Constant for
    // each document, which starts its channel once.
    Q_PROPERTY(QString document READ document CONSTANT)
public:
    // `shows_our_page`: whether the page shows one of the program's own documents now (only those
    // may call). `operations` runs the shell operations the page calls (none: every operation is
    // unknown).
    ShellObject(QString label, std::function<bool()> shows_our_page, OperationRunner operations, QObject* parent);
    ~ShellObject() override;
    QString label() const { return label_; }
    QString document() const;

    // Calls of a document that is gone (a message its renderer sent before it died or was
    // replaced, handled after the page started anew) are never answered: their reads are not run,
    // their saves still are, and shell operations are not run.
    Q_INVOKABLE void invoke(const QString& document, int callId, const QString& command, const QString& argsJson);
    Q_INVOKABLE void call(const QString& document, int callId, const QString& op, const QString& argsJson);

    // The answer to call `callId` of the document shown now, to be given once, from any thread, at
    // any time: jobs hold this and never the object, which quitting deletes while they run. It is
    // delivered on the UI thread unless that document or this object is gone by then (call ids of
    // a gone document mean nothing to the next one, which numbers its calls from 1 again). A long
    // answer is held for the page to fetch (answeredAt) instead of passing the channel.
    Reply reply_for(int callId) const;
    // reply_for(callId) at once (UI thread).
    void answer(int callId, bool ok, std::string json) { reply_for(callId)(ok, std::move(json)); }

    // The page has started a new document (every load, a reload after its render process ended
    // included): what the old one asked for is no longer answered, the reads it queued are dropped
    // unrun, a read of it still running gives up and the new document's reads wait for that, and
    // the answers held for it go. UI thread.
    void begin_new_document();

signals:
    void answered(int callId, bool ok, const QString& payloadJson);
    // The same as answered, for a payload held at that URL, to be fetched once.
    void answeredAt(int callId, bool ok, const QString& url);
    void event(int listenerId, const QString& name, const QString& payloadJson);
    void dragDrop(const QString& eventJson);

private:
    // What replies reach; emptied when the object goes.
    struct Target {
        std::mutex mutex;
        ShellObject* object = nullptr;
    };
    // Any thread; called with the target's lock held, so the object lives throughout.
    void deliver(int callId, bool ok, std::string json, DocumentId document);

    bool is_current(const QString& document) const { return document == this->document(); }

    QString label_;
    std::function<bool()> shows_our_page_;
    OperationRunner operations_;
    std::shared_ptr<Target> target_;
    std::atomic<DocumentId> document_;
    // The document's file commands run here, off the UI thread, answered in the order of its
    // calls; each document has a queue of its own, the next of the one before (UI thread only).
    std::shared_ptr<SerialQueue> queue_ = std::make_shared<SerialQueue>();
    // Where the file commands of gone documents go: abandoned, so their reads are dropped.
    std::shared_ptr<SerialQueue> gone_queue_ = std::make_shared<SerialQueue>();
};

}  // namespace fennick::app
