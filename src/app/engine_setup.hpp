#pragma once
// How the program starts the web engine: what it sets before the engine exists to keep its memory
// near a bare web view's, and the arguments the application is built with. A user's own
// QTWEBENGINE_CHROMIUM_FLAGS, QT_QUICK_BACKEND (or QMLSCENE_DEVICE) and malloc tunables win.
namespace fennick::app {

// Before QApplication: allocator tuning, the rendering backend, the pages' language and the log rules.
void prepare_web_engine();

// Once QApplication exists, before any window: Qt's own texts (the engine's editing actions in the
// pages' menus among them) in the pages' language, from Qt's installed translations.
void load_qt_translations();

// The arguments for QApplication (the program takes none of its own): its name, then the
// Chromium switches, which the engine reads after "--webEngineArgs" unless
// QTWEBENGINE_CHROMIUM_FLAGS is set. Lives for the whole process.
struct AppArguments {
    int& argc;
    char** argv;
};
AppArguments application_arguments();

}  // namespace fennick::app
