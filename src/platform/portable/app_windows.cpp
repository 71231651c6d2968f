// The windows seam on the program's top-level Qt windows, found by their object name (the label).
#include "platform/app_windows.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <string>

#include "platform/portable/app_windows.hpp"

namespace fennick::platform {

QWidget* window_widget(std::string_view label) {
    const QString name = QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name) return w;
    return nullptr;
}

namespace {

template <class T, class Op>
Result<T> on_window(std::string_view label, Op op) {
    QWidget* w = window_widget(label);
    if (!w) return fail(std::string(label) + " window not found");
    return op(*w);
}

}  // namespace

bool window_exists(std::string_view label) { return window_widget(label) != nullptr; }

Result<bool> window_is_minimized(std::string_view label) {
    return on_window<bool>(label, [](QWidget& w) -> Result<bool> { return w.isMinimized(); });
}

Result<void> window_unminimize(std::string_view label) {
    return on_window<void>(label, [](QWidget& w) -> Result<void> {
        w.setWindowState(w.windowState() & ~Qt::WindowMinimized);
        return {};
    });
}

Result<void> window_center(std::string_view label) {
    return on_window<void>(label, [](QWidget& w) -> Result<void> {
        QScreen* screen = w.screen() ? w.screen() : QGuiApplication::primaryScreen();
        if (!screen) return fail("no screen to center on");
        const QRect area = screen->availableGeometry();
        // The window's own area is centred, not its frame: the frame is known only once the window
        // is shown, so a window centred before that stays where it is when centred again. Its title
        // bar stays on the screen.
        const QPoint frame = w.geometry().topLeft() - w.frameGeometry().topLeft();
        QRect client = w.geometry();
        client.moveCenter(area.center());
        client.moveTopLeft(
            QPoint(std::max(client.left(), area.left() + frame.x()), std::max(client.top(), area.top() + frame.y())));
        w.setGeometry(client);
        return {};
    });
}

Result<void> window_show(std::string_view label) {
    return on_window<void>(label, [](QWidget& w) -> Result<void> {
        w.show();
        w.raise();
        return {};
    });
}

Result<void> window_focus(std::string_view label) {
    return on_window<void>(label, [label](QWidget& w) -> Result<void> {
        if (!w.isVisible()) return fail("window " + std::string(label) + " is not visible");
        w.raise();
        w.activateWindow();
        return {};
    });
}

Result<void> window_hide(std::string_view label) {
    return on_window<void>(label, [label](QWidget& w) -> Result<void> {
        w.hide();
        if (w.isVisible()) return fail("window " + std::string(label) + " stayed visible");
        return {};
    });
}

}  // namespace fennick::platform
