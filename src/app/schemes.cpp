/*
 * Registers the program's two custom URL schemes and answers their requests. The app scheme serves
 * embedded front-end assets and one-time held command answers, and the file scheme serves local
 * files that the file scope resolves. Each handler first refuses anything but a GET to the
 * expected host, then resolves the path and replies with a device parented to the job, so Qt
 * deletes the device with the job. A held answer is taken from the shared store, so a second fetch
 * of the same token finds nothing.
 */
#include "app/schemes.hpp"

#include <QBuffer>
#include <QFile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "app/held_answers.hpp"
#include "app/link_policy.hpp"
#include "common/diagnostics.hpp"

namespace fennick::app {

void register_url_schemes() {
    // Host syntax with "localhost" gives a proper origin and a secure context; never LocalScheme,
    // which breaks history.pushState.
    QWebEngineUrlScheme app(APP_SCHEME);
    app.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    app.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(app);

    // The file scheme gets the same host syntax and secure flag as the app scheme.
    QWebEngineUrlScheme files(FILE_SCHEME);
    files.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    files.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(files);
}

namespace {

// Text types get an explicit UTF-8 charset, e.g. "text/html" becomes "text/html;charset=utf-8"; a
// type such as "image/png" passes through unchanged.
QByteArray reply_type(const std::string& type) {
    if (type.starts_with("text/")) return QByteArray::fromStdString(type + ";charset=utf-8");
    return QByteArray::fromStdString(type);
}

// Bytes served from the string that holds them: a long answer is not copied once more to be sent.
class HeldBytes : public QBuffer {
public:
    // fromRawData does not copy, so the buffer reads straight from bytes_; that is why the string
    // is a member living as long as the buffer. It is opened here so it is readable when handed to
    // the job.
    HeldBytes(std::string bytes, QObject* parent) : QBuffer(parent), bytes_(std::move(bytes)) {
        setData(QByteArray::fromRawData(bytes_.data(), static_cast<qsizetype>(bytes_.size())));
        open(QIODevice::ReadOnly);
    }

private:
    std::string bytes_;
};

// A held command answer, only to a request of the program's own pages, and only once.
void serve_answer(QWebEngineUrlRequestJob* job, std::string_view token) {
    // A request that does not come from one of the program's own pages is refused before the token
    // is looked up, so it cannot use up an answer.
    if (!is_app_url(job->initiator())) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // take removes the answer, so a repeated fetch of the same token gets UrlNotFound.
    auto body = held_answers().take(token);
    if (!body) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    job->reply("application/json;charset=utf-8", new HeldBytes(std::move(*body), job));
}

}  // namespace

void AppSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    // Any other host or method is refused outright.
    if (url.host() != QLatin1String(APP_HOST) || job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // The path stays percent-encoded, so the token and asset lookups see it exactly as requested.
    const QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();
    // Answer paths are tried before assets, so a held-answer path never falls through to the asset
    // table.
    if (const auto token = answer_token(std::string_view(path.constData(), path.size()))) {
        serve_answer(job, *token);
        return;
    }
    const std::optional<std::string> key = resolve_app_path(assets_, std::string_view(path.constData(), path.size()));
    if (!key) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // A key that resolves but cannot be read is reported on standard error and fails as
    // RequestFailed, unlike an unknown path.
    auto bytes = read_embedded(assets_, *key);
    if (!bytes) {
        report_line("failed to serve " + *key + ": " + bytes.error().message());
        job->fail(QWebEngineUrlRequestJob::RequestFailed);
        return;
    }
    auto* buffer = new QBuffer(job);
    buffer->setData(*bytes);
    buffer->open(QIODevice::ReadOnly);
    job->reply(reply_type(content_type_for(*key)), buffer);
}

void LocalFileSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    // Stricter than the app scheme: a query or fragment is refused as well.
    if (url.host() != QLatin1String(APP_HOST) || job->requestMethod() != "GET" || url.hasQuery() || url.hasFragment()) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();
    LocalFileAnswer answer = resolve_local_file(scope_, std::string_view(path.constData(), path.size()));
    if (!answer.served) {
        // Only a not-found refusal becomes UrlNotFound; every other refusal becomes RequestDenied.
        job->fail(answer.refusal == LocalFileRefusal::not_found ? QWebEngineUrlRequestJob::UrlNotFound
                                                                : QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // Served from the descriptor whose own path was checked, never opened again by name.
    auto* file = new QFile(job);
    // The checked descriptor is given to QFile, which closes it itself through AutoCloseHandle; if
    // QFile cannot open it, the job fails.
    if (!file_io::hand_over_descriptor(answer.file, [file](int fd) {
            return file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
        })) {
        job->fail(QWebEngineUrlRequestJob::RequestFailed);
        return;
    }
    // The type comes from the resolved file's name, not from the URL, and no charset is added
    // here, unlike asset replies.
    job->reply(QByteArray::fromStdString(content_type_for(answer.path.filename().string())), file);
}

}  // namespace fennick::app
