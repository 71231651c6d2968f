// A bare Qt WebEngine page to measure beside the program, in one of two kinds:
//   fennick_bare_page [windows]
//       one or two windows of 540 x 560 on a small page, with the engine's defaults;
//   fennick_bare_page --like-fennick DIR ANSWERS [windows]
//       the program's engine settings (its command-line flags, its Qt Quick backend, its allocator
//       setting, a named profile), its window sizes and flags, and its pages, served from the
//       built front-end in DIR: the capture page, then the settings page. A web channel gives the
//       pages the program's answers to their commands, read from ANSWERS/<command>.json (made by
//       fennick_command_answers) at each call, so that they show what the program's pages show; a
//       long one is fetched by URL, as the program's are. The window operations change nothing
//       and answer null. No commands run, no tray: what the program adds
//       to such a page is the difference.
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickWindow>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "app/held_answers.hpp"

namespace {

const QString ANSWERS_PATH = QString::fromLatin1(fennick::app::ANSWERS_PATH.data(), fennick::app::ANSWERS_PATH.size());

QString answer_file(const QString& answers, const QString& command) {
    return answers + QLatin1Char('/') + command + QLatin1String(".json");
}

// The built front-end's files by path, and the long answers by their URL; any other path is a
// route of the page and gets its frame.
class FrontendFiles : public QWebEngineUrlSchemeHandler {
public:
    FrontendFiles(QString dir, QString answers, QObject* parent)
        : QWebEngineUrlSchemeHandler(parent), dir_(std::move(dir)), answers_(std::move(answers)) {}

    void requestStarted(QWebEngineUrlRequestJob* job) override {
        QString path = QDir::cleanPath(job->requestUrl().path());
        if (path.startsWith(ANSWERS_PATH) && !path.contains(QLatin1String(".."))) {
            auto* file = new QFile(answer_file(answers_, path.mid(ANSWERS_PATH.size())), job);
            if (file->open(QIODevice::ReadOnly))
                job->reply("application/json", file);
            else
                job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        if (path.isEmpty() || path == QLatin1String("/") || path.contains(QLatin1String("..")) ||
            !QFile::exists(dir_ + path))
            path = QStringLiteral("/index.html");
        auto* file = new QFile(dir_ + path, job);
        if (!file->open(QIODevice::ReadOnly)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        job->reply(type_of(path), file);
    }

private:
    static QByteArray type_of(const QString& path) {
        if (path.endsWith(QLatin1String(".html"))) return "text/html;charset=utf-8";
        if (path.endsWith(QLatin1String(".js"))) return "text/javascript;charset=utf-8";
        if (path.endsWith(QLatin1String(".css"))) return "text/css;charset=utf-8";
        if (path.endsWith(QLatin1String(".json"))) return "application/json";
        if (path.endsWith(QLatin1String(".png"))) return "image/png";
        if (path.endsWith(QLatin1String(".svg"))) return "image/svg+xml";
        return "application/octet-stream";
    }

    QString dir_, answers_;
};

// The pages' one object, as the program publishes it, answering from files.
class ShellStandIn : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(QString document READ document CONSTANT)
public:
    ShellStandIn(QString label, QString answers, QStringList windows, QObject* parent)
        : QObject(parent), label_(std::move(label)), answers_(std::move(answers)), windows_(std::move(windows)) {}
    QString label() const { return label_; }
    // One document for good: nothing here reloads.
    QString document() const { return QStringLiteral("1"); }

    Q_INVOKABLE void invoke(const QString&, int callId, const QString& command, const QString&) {
        QFile file(answer_file(answers_, command));
        if (!file.open(QIODevice::ReadOnly))
            emit answered(callId, false, QLatin1String("\"no answer for ") + command + QLatin1String("\""));
        else if (file.size() > qint64(fennick::app::ANSWER_BY_URL_ABOVE))
            emit answeredAt(callId, true, QLatin1String("fennick://localhost") + ANSWERS_PATH + command);
        else
            emit answered(callId, true, QString::fromUtf8(file.readAll()));
    }
    Q_INVOKABLE void call(const QString&, int callId, const QString& op, const QString&) {
        if (op == QLatin1String("window.list"))
            emit answered(
                callId, true,
                QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(windows_)).toJson(QJsonDocument::Compact)));
        else if (op == QLatin1String("event.listen"))
            emit answered(callId, true, QString::number(++listeners_));
        else
            emit answered(callId, true, QStringLiteral("null"));
    }

signals:
    void answered(int callId, bool ok, const QString& payloadJson);
    void answeredAt(int callId, bool ok, const QString& url);
    void event(int listenerId, const QString& name, const QString& payloadJson);
    void dragDrop(const QString& eventJson);

private:
    QString label_, answers_;
    QStringList windows_;
    int listeners_ = 0;
};

// Closing hides the window, as the program's windows do: the page and its renderer stay.
class View : public QWebEngineView {
protected:
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        hide();
    }
};

struct Window {
    const char* label;
    const char* path;
    int width;
    int height;
    bool framed;
};
// As the program shows them once their pages have sized them.
constexpr Window PROGRAM_WINDOWS[] = {{"main", "/", 540, 560, true}, {"settings", "/settings", 960, 680, false}};

int bare(int argc, char** argv, int count) {
    QApplication app(argc, argv);
    std::vector<std::unique_ptr<View>> views;
    for (int i = 0; i < count; ++i) {
        views.push_back(std::make_unique<View>());
        views.back()->resize(540, 560);
        views.back()->setHtml(QStringLiteral("<!doctype html><title>bare</title><p>bare page</p>"));
        views.back()->show();
    }
    return app.exec();
}

int like_fennick(const char* name, const QString& frontend, const QString& answers, int count) {
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QWebEngineUrlScheme scheme("fennick");
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);

    static char engine_args[] = "--webEngineArgs";
    static char per_site[] = "--process-per-site";
    char* args[] = {const_cast<char*>(name), engine_args, per_site, nullptr};
    int args_count = 3;
    QApplication app(args_count, args);
    QApplication::setApplicationName(QStringLiteral("fennick-bare-page"));
    auto* profile = new QWebEngineProfile(QStringLiteral("bare"), &app);
    profile->installUrlSchemeHandler("fennick", new FrontendFiles(frontend, answers, profile));

    QStringList labels;
    for (int i = 0; i < count && i < int(std::size(PROGRAM_WINDOWS)); ++i)
        labels << QString::fromLatin1(PROGRAM_WINDOWS[i].label);
    std::vector<std::unique_ptr<View>> views;
    for (int i = 0; i < labels.size(); ++i) {
        const Window& w = PROGRAM_WINDOWS[i];
        auto view = std::make_unique<View>();
        auto* page = new QWebEnginePage(profile, view.get());
        auto* channel = new QWebChannel(page);
        channel->registerObject(QStringLiteral("shell"), new ShellStandIn(labels[i], answers, labels, page));
        page->setWebChannel(channel);
        view->setPage(page);
        if (!w.framed) {
            view->setWindowFlag(Qt::FramelessWindowHint, true);
            view->setAttribute(Qt::WA_TranslucentBackground, true);
            page->setBackgroundColor(Qt::transparent);
        }
        view->resize(w.width, w.height);
        page->load(QUrl(QStringLiteral("fennick://localhost") + QLatin1String(w.path)));
        view->show();
        views.push_back(std::move(view));
    }
    const int code = app.exec();
    views.clear();
    delete profile;
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "--like-fennick") == 0)
        return like_fennick(argv[0], QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                            argc > 4 ? std::atoi(argv[4]) : 1);
    return bare(argc, argv, argc > 1 ? std::atoi(argv[1]) : 1);
}

#include "bare_page.moc"
