#include "app/engine_setup.hpp"

#include <QLoggingCategory>
#include <QQuickWindow>

#include <cstdlib>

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

}  // namespace

void prepare_web_engine() {
    platform::return_large_blocks_when_freed();
    choose_render_backend();
    // The engine's start-up banner is information for its developers, not the program's own
    // diagnostics; its warnings stay. QT_LOGGING_RULES still overrides this.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
}

AppArguments application_arguments() {
    static char name[] = "fennick";
    static char engine_args[] = "--webEngineArgs";
    // Both windows show pages of one site: one renderer process serves them.
    static char per_site[] = "--process-per-site";
    static char* argv[] = {name, engine_args, per_site, nullptr};
    static int argc = 3;
    return {argc, argv};
}

}  // namespace fennick::app
