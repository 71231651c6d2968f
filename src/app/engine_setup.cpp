#include "app/engine_setup.hpp"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QTranslator>

#include <cstdlib>

#include "common/diagnostics.hpp"
#include "platform/allocator.hpp"

namespace fennick::app {

namespace {

bool env_set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// Qt Quick's software backend keeps the engine from making GL contexts and compositor surfaces
// in the browser process (tens of MiB per window); the pages are small forms that software
// compositing draws cheaply.
void choose_render_backend() {
    if (env_set("QT_QUICK_BACKEND") || env_set("QMLSCENE_DEVICE")) return;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

// The pages speak Chinese whatever the session's locale: the engine takes its language (time
// fields, Intl, navigator.language) from Qt's default locale, unless the user's own engine flags
// name one with --lang.
void use_interface_language() {
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China));
}

}  // namespace

void prepare_web_engine() {
    platform::return_large_blocks_when_freed();
    choose_render_backend();
    use_interface_language();
    // The engine's start-up banner is information for its developers, not the program's own
    // diagnostics; its warnings stay. QT_LOGGING_RULES still overrides this.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
}

void load_qt_translations() {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* catalog : {"qtbase", "qtwebengine"}) {
        auto* translator = new QTranslator(QCoreApplication::instance());
        // The default locale: the pages' language, set before the application was built.
        if (translator->load(QLocale(), QString::fromLatin1(catalog), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator);
            continue;
        }
        delete translator;
        report_line(std::string("failed to load Qt's translations ") + catalog + " for " +
                    QLocale().name().toStdString() + " from " + folder.toStdString() +
                    ": Qt's own texts stay in English");
    }
}

AppArguments application_arguments() {
    static char name[] = "fennick";
    static char engine_args[] = "--webEngineArgs";
    // Both windows show pages of one site: one renderer process serves them.
    static char per_site[] = "--process-per-site";
    // The interface's language by its full tag (the default locale alone gives the engine "zh").
    static char language[] = "--lang=zh-CN";
    static char* argv[] = {name, engine_args, per_site, language, nullptr};
    static int argc = 4;
    return {argc, argv};
}

}  // namespace fennick::app
