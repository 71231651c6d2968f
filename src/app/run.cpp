#include "app/run.hpp"

#include <QApplication>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "app/app_context.hpp"
#include "app/engine_setup.hpp"
#include "app/file_scope.hpp"
#include "app/history_buttons.hpp"
#include "app/icon.hpp"
#include "app/link_policy.hpp"
#include "app/schemes.hpp"
#include "app/setup.hpp"
#include "app/shell_ops.hpp"
#include "app/shell_window.hpp"
#include "app/single_instance.hpp"
#include "app/tray.hpp"
#include "common/diagnostics.hpp"
#include "platform/qt_platform.hpp"
#include "platform/termination_requests.hpp"

namespace fennick::app {

namespace {

[[noreturn]] void end_process(int code) {
    std::fflush(nullptr);
    // Running tasks are abandoned: no destructor of ours runs and no worker is joined.
    std::_Exit(code);
}

[[noreturn]] void fatal(const std::string& line) {
    report_line(line);
    end_process(101);
}

// A fatal Qt message while the application is being built (no display, no platform plug-in)
// ends start-up the way every other start-up failure does.
bool building_application = false;
QtMessageHandler previous_handler = nullptr;

void message_handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg && building_application) {
        // Qt's own text would advise reinstalling where the session only lacks a display.
        const std::string missing = platform::missing_display();
        fatal("error while running fennick: " +
              (missing.empty() ? message.simplified().toStdString() : "no display to open: " + missing));
    }
    if (previous_handler) previous_handler(type, context, message);
}

// The engine starts a page's navigation only once the UI thread is free, so work done right after
// creating the window (the tray, the scheduler's threads) would hold back main's first paint. It runs on the turn after
// the navigation has started, while the renderer starts; a page that never starts loading holds it
// back for a second at most.
void once_loading_started(ShellView& view, std::function<void()> f) {
    auto pending = std::make_shared<std::function<void()>>(std::move(f));
    auto fire = [pending] {
        if (auto g = std::exchange(*pending, nullptr)) g();
    };
    QObject::connect(
        view.page(), &QWebEnginePage::loadStarted, qApp, [fire] { QTimer::singleShot(0, qApp, fire); },
        Qt::SingleShotConnection);
    QTimer::singleShot(1000, qApp, fire);
}

}  // namespace

void run() {
    auto context = build_app_context_on_thread(embedded_frontend());
    if (!context) fatal(context.error().message());
    set_app_context(std::move(*context));

    platform::choose_qt_platform();
    register_url_schemes();
    prepare_web_engine();
    previous_handler = qInstallMessageHandler(message_handler);
    building_application = true;
    const AppArguments arguments = application_arguments();  // the command line is ignored
    QApplication::setApplicationName(QStringLiteral("fennick"));
    QApplication::setDesktopFileName(QString::fromUtf8(APP_IDENTIFIER.data(), APP_IDENTIFIER.size()));
    QApplication::setApplicationVersion(QString::fromUtf8(PRODUCT_VERSION.data(), PRODUCT_VERSION.size()));
    auto* app = new QApplication(arguments.argc, arguments.argv);
    // A later start ends here, before the web engine, the tray, the hotkeys and the scheduler.
    const auto handed_over = handed_over_to_running_instance();
    if (!handed_over) fatal(handed_over.error().message());
    if (*handed_over) end_process(0);
    app->setQuitOnLastWindowClosed(false);
    // Said before the engine starts, which would end the process with a line of its own.
    if (const std::string refusal = platform::web_engine_refusal(); !refusal.empty())
        fatal("error while running fennick: " + refusal);
    // Before the web engine, which holds the UI thread for a while: the hotkeys work from the
    // moment the desktop has bound them.
    register_hotkeys();
    load_qt_translations();
    app->setWindowIcon(default_qicon());
    auto* profile = new QWebEngineProfile(QStringLiteral("fennick"), app);
    profile->installUrlSchemeHandler(APP_SCHEME, new AppSchemeHandler(app_context().frontend, profile));
    profile->installUrlSchemeHandler(FILE_SCHEME, new LocalFileSchemeHandler(local_file_scope(), profile));
    set_window_profile(profile, run_shell_operation);
    ignore_history_buttons();
    building_application = false;
    // The engine has started and set the signals back to their defaults.
    platform::on_termination_request(quit);

    // The ready event: the configured window, then the setup hook.
    QTimer::singleShot(0, app, [] {
        auto main_window = create_window(app_context().main_window);
        if (!main_window) fatal("failed to set up fennick: " + main_window.error().message());
        main_window_created();
        once_loading_started(**main_window, setup_app);
    });

    const int code = app->exec();
    destroy_windows();
    delete profile;  // writes the page storage out before the process ends
    end_process(code);
}

}  // namespace fennick::app
