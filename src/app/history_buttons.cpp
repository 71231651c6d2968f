#include "app/history_buttons.hpp"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include "app/shell_window.hpp"

namespace fennick::app {

namespace {

bool is_history_button(const QEvent& event) {
    switch (event.type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            const Qt::MouseButton button = static_cast<const QMouseEvent&>(event).button();
            return button == Qt::BackButton || button == Qt::ForwardButton;
        }
        default: return false;
    }
}

// The engine's view of a page is a widget inside the window, and it may be made anew (after a
// crash of its render process): the filter sits on the application and picks the program's windows.
class HistoryButtonFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!is_history_button(*event) || !watched->isWidgetType()) return false;
        return qobject_cast<ShellView*>(static_cast<QWidget*>(watched)->window()) != nullptr;
    }
};

}  // namespace

void ignore_history_buttons() { qApp->installEventFilter(new HistoryButtonFilter(qApp)); }

}  // namespace fennick::app
