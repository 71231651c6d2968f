#include "app/tray.hpp"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>

#include "app/icon.hpp"
#include "common/diagnostics.hpp"
#include "hotkeys/bring_up.hpp"

namespace fennick::app {

namespace {

// On X11 Qt reports the tray's left click when the button goes down; the icon must react when it
// is released, so there the release is taken from the icon's own widget.
class TrayReleaseFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease && watched->inherits("QSystemTrayIconSys") &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            show_main_window();
        return false;
    }
};

bool press_reported_as_click() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// On X11 Qt draws the icon itself only in an XEmbed tray; with a StatusNotifierItem host the host
// reports the click (on release) and no icon widget of ours exists.
bool icon_widget_in_use() {
    const QWidgetList widgets = QApplication::topLevelWidgets();
    return std::any_of(widgets.begin(), widgets.end(),
                       [](const QWidget* w) { return w->inherits("QSystemTrayIconSys"); });
}

struct MenuItem {
    const char* id;
    const char* text;
};
constexpr MenuItem MENU_ITEMS[] = {
    {"show", "Show"}, {"open_capture", "Open Capture"}, {nullptr, nullptr}, {"quit", "Quit"}};

}  // namespace

void build_tray() {
    // Lives as long as the process: the tray needs it until the end, and the program ends without
    // destroying the application object. The program keeps no handle.
    auto* menu = new QMenu();
    for (const MenuItem& item : MENU_ITEMS) {
        if (!item.id) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromUtf8(item.text));
        action->setData(QString::fromUtf8(item.id));
    }
    QObject::connect(menu, &QMenu::triggered, menu,
                     [](QAction* action) { handle_tray_menu_event(action->data().toString().toStdString()); });

    auto* tray = new QSystemTrayIcon(qApp);
    tray->setObjectName(QStringLiteral("fennick"));
    tray->setToolTip(QStringLiteral("Fennick"));
    tray->setIcon(default_qicon());
    tray->setContextMenu(menu);  // opens on a right click only
    const bool x11 = press_reported_as_click();
    if (x11) qApp->installEventFilter(new TrayReleaseFilter(tray));
    QObject::connect(tray, &QSystemTrayIcon::activated, tray, [x11](QSystemTrayIcon::ActivationReason reason) {
        if (x11 && icon_widget_in_use()) return;  // the release filter answers this click
        handle_tray_icon_event(reason);
    });
    if (!QSystemTrayIcon::isSystemTrayAvailable()) report_line("failed to show tray icon: no system tray is available");
    tray->show();
}

void handle_tray_icon_event(QSystemTrayIcon::ActivationReason reason) {
    // Trigger is the plain (left) click; the context menu, double and middle clicks do nothing here.
    if (reason == QSystemTrayIcon::Trigger) show_main_window();
}

void handle_tray_menu_event(std::string_view id) {
    if (id == "show" || id == "open_capture")
        show_main_window();
    else if (id == "quit")
        quit();
}

void show_main_window() { bring_window_up("main", "main window"); }

void quit() { QApplication::exit(0); }

}  // namespace fennick::app
