#pragma once
// The program's windows: one web view each, addressed by label, created once and then only shown
// and hidden. UI thread only.
#include <QElapsedTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cstdint>
#include <string>
#include <vector>

#include "app/shell_call.hpp"
#include "common/result.hpp"

class QWebEngineProfile;
class QWebChannel;

namespace fennick::app {

class ShellObject;

// Options of a window; sizes are logical pixels.
struct WindowOptions {
    std::string label;
    std::string url;  // an application path, "/" for the front-end's root
    std::string title;
    int width = 800, height = 600;
    int min_width = 0, min_height = 0;
    bool center = false;
    bool focus = true;
    bool resizable = true;
    bool decorations = true;
    bool transparent = false;
    bool shadow = true;
    bool visible = true;
};

// Navigation stays inside the program's origin; new windows are never opened inside the program.
class ShellPage : public QWebEnginePage {
    Q_OBJECT
public:
    ShellPage(QWebEngineProfile* profile, QObject* parent);

signals:
    // A navigation of the main frame was let through: the document shown is about to be replaced.
    // Navigations inside a document (history.pushState, fragments) never come here; refused ones
    // leave the document as it is.
    void newDocumentAccepted();

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
};

class ShellView : public QWebEngineView {
    Q_OBJECT
public:
    ShellView(const WindowOptions& options, QWebEngineProfile* profile, OperationRunner operations);
    const std::string& label() const { return label_; }
    ShellObject* shell() const { return shell_; }

protected:
    // Closing a window of the program only hides it: the process ends through the tray's "Quit".
    void closeEvent(QCloseEvent* event) override;
    // Only the editing entries, where there is something to edit (app/context_menu.hpp).
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void send_drag_event(const char* type, const QStringList* paths, QPointF position);
    // True when `event` belongs to a drag Qt gave no enter for, which it then enters.
    bool enter_new_drag(QDropEvent* event);
    // What the page's document asked for and listened to goes with it.
    void document_gone();
    void reload_after_crash(int exit_code);

    std::string label_;
    ShellPage* page_;
    QWebChannel* channel_;
    ShellObject* shell_;
    QUrl initial_url_;
    QElapsedTimer reloaded_;  // since the last reload after a crash
    // The paths offered when the drag entered, the ones a drop delivers; empty when no file drag is
    // over the view.
    QStringList entered_paths_;
    // platform::drag_entries() at the last enter.
    std::uint64_t drag_entries_ = 0;
};

// The profile and the shell operations that every window shares; set once at start-up.
void set_window_profile(QWebEngineProfile* profile, OperationRunner operations);

// The windows are Qt's top-level widgets, found by label (platform/portable/app_windows.hpp).
ShellView* find_window(std::string_view label);
std::vector<std::string> window_labels();  // sorted
Result<ShellView*> create_window(const WindowOptions& options);
// Destroys every window (orderly teardown before exit).
void destroy_windows();

// Sizes beyond the screen's available area are fitted to it (so are those of create_window).
Result<void> set_size(ShellView& w, int width, int height);

}  // namespace fennick::app
