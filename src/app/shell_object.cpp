#include "app/shell_object.hpp"

#include <QMetaObject>
#include <QWebEnginePage>

#include "app/answer_bodies.hpp"
#include "app/link_policy.hpp"
#include "app/shell_ops.hpp"
#include "commands/dispatcher.hpp"
#include "common/json.hpp"

namespace fennick::app {

ShellObject::ShellObject(QString label, QWebEnginePage* page, QObject* parent)
    : QObject(parent), label_(std::move(label)), page_(page) {}

bool ShellObject::page_is_ours() const { return page_ && is_app_url(page_->url()); }

void ShellObject::answer(int callId, bool ok, std::string json, int generation) {
    if (json.size() > ANSWER_BY_URL_ABOVE) {
        std::string token = answer_bodies().put(std::move(json));
        const QString url = app_url_for_path(QString::fromStdString(answer_path(token))).toString();
        QMetaObject::invokeMethod(
            this,
            [this, callId, ok, generation, url, token = std::move(token)] {
                if (generation == generation_.load())
                    emit answeredAt(callId, ok, url);
                else
                    answer_bodies().take(token);
            },
            Qt::QueuedConnection);
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this, callId, ok, generation, text = QString::fromStdString(json)] {
            if (generation == generation_.load()) emit answered(callId, ok, text);
        },
        Qt::QueuedConnection);
}

void ShellObject::invoke(int callId, const QString& command, const QString& argsJson) {
    if (!page_is_ours()) {
        answer(callId, false, json::quote("commands are only available to the program's own pages"));
        return;
    }
    const std::string name = command.toStdString();
    Invocation invocation{name, argsJson.toStdString(),
                          [this, callId, generation = generation()](CommandAnswer a) {
                              answer(callId, a.ok, std::move(a.json), generation);
                          },
                          queue_};
    if (!dispatch_command(std::move(invocation))) answer(callId, false, json::quote("Command " + name + " not found"));
}

void ShellObject::call(int callId, const QString& op, const QString& argsJson) {
    if (!page_is_ours()) {
        answer(callId, false, json::quote(op.toStdString() + " not allowed: not a page of the program"));
        return;
    }
    run_shell_operation(*this, callId, op.toStdString(), argsJson.toStdString());
}

}  // namespace fennick::app
