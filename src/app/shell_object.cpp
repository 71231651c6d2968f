/*
 * Implements the object a page talks to. Each page load gets a fresh document id, and every reply
 * closure captures the shared target and the id current when it was made. A reply locks the
 * target, so it reaches the object only while the object lives, and answers are emitted on the UI
 * thread through queued calls that drop them when the document has changed meanwhile. A long
 * answer is stored as a held answer and announced by URL instead. File commands of the current
 * document run on its serial queue, those of stale documents on an abandoned one.
 */
#include "app/shell_object.hpp"

#include <QMetaObject>
#include <QTimer>

#include "app/link_policy.hpp"
#include "commands/dispatcher.hpp"
#include "common/json.hpp"

namespace fennick::app {

namespace {

DocumentId new_document_id() {
    // Shared by every shell object in the process, so ids stay distinct across windows; the first
    // is 1.
    static std::atomic<DocumentId> next{1};
    return next.fetch_add(1);
}

}  // namespace

ShellObject::ShellObject(QString label, std::function<bool()> shows_our_page, OperationRunner operations,
                         QObject* parent)
    : QObject(parent),
      label_(std::move(label)),
      shows_our_page_(std::move(shows_our_page)),
      operations_(operations),
      target_(std::make_shared<Target>()),
      document_(new_document_id()) {
    target_->object = this;
    gone_queue_->abandon();
}

ShellObject::~ShellObject() {
    {
        // Clearing the target under its lock waits for a deliver already running; after it, no
        // reply reaches this object.
        std::lock_guard lock(target_->mutex);
        target_->object = nullptr;
    }
    queue_->abandon();
    held_answers().drop_document(document_.load());
}

QString ShellObject::document() const { return QString::number(document_.load()); }

Reply ShellObject::reply_for(int callId) const {
    return [target = target_, callId, document = document_.load()](bool ok, std::string json) {
        std::lock_guard lock(target->mutex);
        // The captured id is the document current when the reply was made, so deliver can tell a
        // stale answer.
        if (target->object) target->object->deliver(callId, ok, std::move(json), document);
    };
}

void ShellObject::deliver(int callId, bool ok, std::string json, DocumentId document) {
    if (document != document_.load()) return;
    // Above the threshold the payload is held and only its URL passes the channel; if it cannot be
    // held, the page gets that failure as the answer instead.
    if (json.size() > ANSWER_BY_URL_ABOVE) {
        auto token = held_answers().put(std::move(json), document);
        if (token) {
            const QString url = app_url_for_path(QString::fromStdString(answer_path(*token))).toString();
            QMetaObject::invokeMethod(
                this,
                [this, callId, ok, document, url, token = std::move(*token)] {
                    // Checked again on the UI thread: if the document changed while this was
                    // queued, the held answer is taken back rather than left behind.
                    if (document != document_.load()) {
                        held_answers().take(token);
                        return;
                    }
                    emit answeredAt(callId, ok, url);
                    // Dropped then if never fetched, whether or not another answer comes.
                    QTimer::singleShot(HeldAnswers::KEEP_FOR, Qt::PreciseTimer, this, [] { held_answers().expire(); });
                },
                Qt::QueuedConnection);
            return;
        }
        ok = false;
        json = json::quote(token.error().full());
    }
    QMetaObject::invokeMethod(
        this,
        [this, callId, ok, document, text = QString::fromStdString(json)] {
            // The queued call runs on this object's thread, and the second check drops answers
            // that a document change overtook after deliver.
            if (document == document_.load()) emit answered(callId, ok, text);
        },
        Qt::QueuedConnection);
}

void ShellObject::begin_new_document() {
    // exchange replaces the id atomically, so every reply made for the old document fails
    // deliver's comparison from here on.
    const DocumentId gone = document_.exchange(new_document_id());
    // After the change: the rejections of the dropped reads find their document gone.
    queue_->abandon();
    queue_ = queue_->next();
    held_answers().drop_document(gone);
}

void ShellObject::invoke(const QString& document, int callId, const QString& command, const QString& argsJson) {
    if (!shows_our_page_()) {
        // The page check comes first, so a foreign page gets an answer but never reaches dispatch.
        answer(callId, false, json::quote("commands are only available to the program's own pages"));
        return;
    }
    const std::string name = command.toStdString();
    if (!is_current(document)) {
        // A stale document's command still runs, on the abandoned queue, with an answer that does
        // nothing.
        dispatch_command(Invocation{name, argsJson.toStdString(), [](CommandAnswer) {}, gone_queue_});
        return;
    }
    Invocation invocation{name, argsJson.toStdString(),
                          [reply = reply_for(callId)](CommandAnswer a) { reply(a.ok, std::move(a.json)); }, queue_};
    if (!dispatch_command(std::move(invocation))) answer(callId, false, json::quote("Command " + name + " not found"));
}

void ShellObject::call(const QString& document, int callId, const QString& op, const QString& argsJson) {
    if (!shows_our_page_()) {
        answer(callId, false, json::quote(op.toStdString() + " not allowed: not a page of the program"));
        return;
    }
    // A stale document's shell operation is skipped without any answer.
    if (!is_current(document)) return;
    const std::string name = op.toStdString();
    if (!operations_) {
        answer(callId, false, json::quote("unknown shell operation " + name));
        return;
    }
    // An empty result means the operation kept the reply and answers through it later.
    if (auto a = operations_(ShellCall{label_.toStdString(), name, argsJson.toStdString(), reply_for(callId)}))
        answer(callId, a->ok, std::move(a->json));
}

}  // namespace fennick::app
