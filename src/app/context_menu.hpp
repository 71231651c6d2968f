#pragma once
// The menu a right click (or the menu key) opens on a page: the editing entries in a text field,
// Copy over selected text, and nothing anywhere else. The engine's own menu offers Back, Reload,
// Save page and View page source there, and a reload throws away what the user has not saved.
class QMenu;
class QWebEngineContextMenuRequest;
class QWebEnginePage;
class QWidget;

namespace fennick::app {

// A menu to pop up for `request`, deleted when it closes; null when there is nothing to offer.
QMenu* editing_menu(QWebEnginePage& page, const QWebEngineContextMenuRequest& request, QWidget* parent);

}  // namespace fennick::app
