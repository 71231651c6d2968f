#include "app/context_menu.hpp"

#include <QMenu>
#include <QWebEngineContextMenuRequest>
#include <QWebEnginePage>

#include <span>

namespace fennick::app {

namespace {

struct Entry {
    QWebEnginePage::WebAction action;  // NoWebAction: a separator
    QWebEngineContextMenuRequest::EditFlag allowed;
};

// The engine's own actions: they act on the element that was clicked, and their texts are Qt's
// translations. "Paste and match style" is left out: the pages' fields hold plain text only.
constexpr Entry IN_A_FIELD[] = {
    {QWebEnginePage::Undo, QWebEngineContextMenuRequest::CanUndo},
    {QWebEnginePage::Redo, QWebEngineContextMenuRequest::CanRedo},
    {QWebEnginePage::NoWebAction, {}},
    {QWebEnginePage::Cut, QWebEngineContextMenuRequest::CanCut},
    {QWebEnginePage::Copy, QWebEngineContextMenuRequest::CanCopy},
    {QWebEnginePage::Paste, QWebEngineContextMenuRequest::CanPaste},
    {QWebEnginePage::NoWebAction, {}},
    {QWebEnginePage::SelectAll, QWebEngineContextMenuRequest::CanSelectAll},
};
constexpr Entry OVER_A_SELECTION[] = {{QWebEnginePage::Copy, QWebEngineContextMenuRequest::CanCopy}};

}  // namespace

QMenu* editing_menu(QWebEnginePage& page, const QWebEngineContextMenuRequest& request, QWidget* parent) {
    std::span<const Entry> entries;
    if (request.isContentEditable())
        entries = IN_A_FIELD;
    else if (!request.selectedText().isEmpty())
        entries = OVER_A_SELECTION;
    else
        return nullptr;
    auto* menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const Entry& entry : entries) {
        if (entry.action == QWebEnginePage::NoWebAction) {
            menu->addSeparator();
            continue;
        }
        // An entry of its own that triggers the engine's action: one action shown in two menus in
        // turn reaches assistive technologies as an entry of the first, deleted, menu.
        QAction* action = menu->addAction(page.action(entry.action)->text());
        action->setEnabled(request.editFlags().testFlag(entry.allowed));
        QObject::connect(action, &QAction::triggered, &page,
                         [&page, what = entry.action] { page.triggerAction(what); });
    }
    return menu;
}

}  // namespace fennick::app
