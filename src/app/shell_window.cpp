#include "app/shell_window.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>

#include <algorithm>
#include <utility>

#include "app/context_menu.hpp"
#include "app/event_listeners.hpp"
#include "app/file_scope.hpp"
#include "app/icon.hpp"
#include "app/link_policy.hpp"
#include "app/shell_object.hpp"
#include "common/diagnostics.hpp"
#include "common/json.hpp"
#include "platform/app_windows.hpp"
#include "platform/drag_entries.hpp"
#include "platform/portable/app_windows.hpp"

namespace fennick::app {

namespace {

QWebEngineProfile* window_profile = nullptr;
OperationRunner window_operations = nullptr;

std::vector<ShellView*> all_windows() {
    std::vector<ShellView*> views;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* view = qobject_cast<ShellView*>(w)) views.push_back(view);
    std::sort(views.begin(), views.end(),
              [](const ShellView* a, const ShellView* b) { return a->label() < b->label(); });
    return views;
}

// A size no larger than the screen's available area (less the window's frame where it has one):
// a page can ask for any size, and the backing store of a huge window exhausts memory.
QSize within_screen(const QWidget& w, QSize size) {
    const QScreen* screen = w.screen() ? w.screen() : QGuiApplication::primaryScreen();
    if (!screen) return size;
    const QSize frame = w.frameGeometry().size() - w.size();
    const QSize area = screen->availableGeometry().size() - frame;
    return size.boundedTo(area.expandedTo(QSize(1, 1)));
}

}  // namespace

ShellPage::ShellPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
    // A link that asks for a new window goes to the system's application when it is an allowed
    // external URL and the user clicked it; nothing opens a window inside the program.
    connect(this, &QWebEnginePage::newWindowRequested, this, [](QWebEngineNewWindowRequest& request) {
        const QUrl url = request.requestedUrl();
        if (request.isUserInitiated() && is_external_link_allowed(url)) QDesktopServices::openUrl(url);
    });
}

bool ShellPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
    if (!is_app_url(url)) return false;
    if (isMainFrame) emit newDocumentAccepted();
    return true;
}

ShellView::ShellView(const WindowOptions& options, QWebEngineProfile* profile, OperationRunner operations)
    : label_(options.label) {
    setObjectName(QString::fromStdString(label_));  // how the windows seam finds it
    page_ = new ShellPage(profile, this);
    channel_ = new QWebChannel(page_);
    shell_ = new ShellObject(
        QString::fromStdString(label_), [page = page_] { return is_app_url(page->url()); }, operations, this);
    channel_->registerObject(QStringLiteral("shell"), shell_);
    page_->setWebChannel(channel_);
    setPage(page_);
    setAcceptDrops(true);

    setWindowTitle(QString::fromStdString(options.title));
    setWindowIcon(default_qicon());
    const QSize size = within_screen(*this, QSize(options.width, options.height));
    setMinimumSize(within_screen(*this, QSize(options.min_width, options.min_height)));
    resize(size);
    if (!options.resizable) setFixedSize(size);
    if (!options.decorations) setWindowFlag(Qt::FramelessWindowHint, true);
    if (!options.shadow) setWindowFlag(Qt::NoDropShadowWindowHint, true);
    if (options.transparent) {
        setAttribute(Qt::WA_TranslucentBackground, true);
        page_->setBackgroundColor(Qt::transparent);
    }
    initial_url_ = app_url_for_path(QString::fromStdString(options.url));
    connect(page_, &ShellPage::newDocumentAccepted, this, [this] { document_gone(); });
    connect(page_, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int exit_code) {
                if (status != QWebEnginePage::NormalTerminationStatus) reload_after_crash(exit_code);
            });
    page_->load(initial_url_);
}

// A page whose render process died (out of memory, killed, crashed) would stay grey for good: it
// is loaded again. What it held unsaved is lost with its renderer; nothing stored is.
void ShellView::reload_after_crash(int exit_code) {
    report_line("failed to keep the page of window " + label_ + ": its render process ended abnormally (exit code " +
                std::to_string(exit_code) + "), loading it again");
    document_gone();
    // A page that keeps ending its renderer is not reloaded in a tight loop.
    const bool again_soon = reloaded_.isValid() && reloaded_.elapsed() < 10000;
    reloaded_.start();
    const QUrl url = is_app_url(page_->url()) ? page_->url() : initial_url_;
    QTimer::singleShot(again_soon ? 3000 : 0, page_, [page = page_, url] { page->load(url); });
}

void ShellView::document_gone() {
    shell_->begin_new_document();
    forget_listeners(label_);
}

void ShellView::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (auto r = platform::window_hide(label_); !r)
        report_line("failed to hide window on close: " + r.error().message());
}

void ShellView::contextMenuEvent(QContextMenuEvent* event) {
    const QWebEngineContextMenuRequest* request = lastContextMenuRequest();
    if (!request) return;
    if (QMenu* menu = editing_menu(*page_, *request, this)) menu->popup(event->globalPos());
}

namespace {

QStringList local_paths(const QMimeData* data) {
    QStringList paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    return paths;
}

}  // namespace

void ShellView::send_drag_event(const char* type, const QStringList* paths, QPointF position) {
    json::Json event = {{"type", type}};
    if (paths) {
        json::Json list = json::Json::array();
        for (const QString& p : *paths) list.push_back(p.toStdString());
        event["paths"] = list;
    }
    if (std::string_view(type) != "leave") {
        const double ratio = devicePixelRatioF();
        event["position"] = {{"x", position.x() * ratio}, {"y", position.y() * ratio}};
    }
    emit shell_->dragDrop(QString::fromStdString(json::to_compact(event)));
}

// File drags are the shell's: the page gets them as drag-and-drop events with absolute paths and
// never as a DOM drop (which would carry no paths) or a navigation to file://.
void ShellView::dragEnterEvent(QDragEnterEvent* event) {
    drag_entries_ = platform::drag_entries();
    entered_paths_ = local_paths(event->mimeData());
    if (entered_paths_.isEmpty()) return QWebEngineView::dragEnterEvent(event);
    event->acceptProposedAction();
    send_drag_event("enter", &entered_paths_, event->position());
}

void ShellView::dragMoveEvent(QDragMoveEvent* event) {
    if (enter_new_drag(event)) return;
    if (entered_paths_.isEmpty()) return QWebEngineView::dragMoveEvent(event);
    event->acceptProposedAction();
    send_drag_event("over", nullptr, event->position());
}

void ShellView::dragLeaveEvent(QDragLeaveEvent* event) {
    if (entered_paths_.isEmpty()) return QWebEngineView::dragLeaveEvent(event);
    entered_paths_.clear();
    event->accept();
    send_drag_event("leave", nullptr, {});
}

// A drag whose source vanished without a drop or a leave is never ended by Qt, which gives the next
// drag to the view as moves with no enter: the system's count of entries tells, and the event is
// then the new drag's enter (its source has just spoken, so its paths are read as at any enter).
bool ShellView::enter_new_drag(QDropEvent* event) {
    if (platform::drag_entries() == drag_entries_) return false;
    if (!entered_paths_.isEmpty()) {
        entered_paths_.clear();
        send_drag_event("leave", nullptr, {});
    }
    QDragEnterEvent enter(event->position().toPoint(), event->possibleActions(), event->mimeData(), event->buttons(),
                          event->modifiers());
    dragEnterEvent(&enter);
    event->setDropAction(enter.dropAction());
    event->setAccepted(enter.isAccepted());
    return true;
}

// The paths are the ones read at enter: a drag's data does not change while it lasts, and reading
// it again here is a round trip to the source on the UI thread, which waits out the selection
// time-out when the source has already let go of its data.
void ShellView::dropEvent(QDropEvent* event) {
    enter_new_drag(event);
    if (entered_paths_.isEmpty()) return QWebEngineView::dropEvent(event);
    const QStringList paths = std::exchange(entered_paths_, {});
    for (const QString& p : paths) add_dropped_path(local_file_scope(), std::filesystem::path(p.toStdString()));
    event->acceptProposedAction();
    send_drag_event("drop", &paths, event->position());
}

void set_window_profile(QWebEngineProfile* profile, OperationRunner operations) {
    window_profile = profile;
    window_operations = operations;
}

ShellView* find_window(std::string_view label) { return qobject_cast<ShellView*>(platform::window_widget(label)); }

std::vector<std::string> window_labels() {
    std::vector<std::string> labels;
    for (const ShellView* view : all_windows()) labels.push_back(view->label());
    return labels;
}

Result<ShellView*> create_window(const WindowOptions& options) {
    if (find_window(options.label)) return fail("a window with label " + options.label + " already exists");
    if (!app_url_for_path(QString::fromStdString(options.url)).isValid())
        return fail("not an application path: " + options.url);
    if (!window_profile) return fail("the web engine profile is not ready");
    auto* view = new ShellView(options, window_profile, window_operations);
    if (options.center) (void)platform::window_center(options.label);
    if (options.visible) {
        view->show();
        if (options.focus) (void)platform::window_focus(options.label);
    }
    return view;
}

void destroy_windows() {
    for (ShellView* view : all_windows()) delete view;
}

Result<void> set_size(ShellView& w, int width, int height) {
    if (width <= 0 || height <= 0) return fail("invalid window size");
    w.resize(within_screen(w, QSize(width, height)));
    return {};
}

}  // namespace fennick::app
