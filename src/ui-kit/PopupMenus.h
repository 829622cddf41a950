#pragma once

#include <QPoint>

class QAbstractButton;
class QMenu;
class QWidget;

// Menus that open from a button without a nested event loop. A button's own
// menu (QToolButton::setMenu) runs QMenu::exec, so whatever pressed the
// button, a screen reader's press action among them, waits until the menu
// closes. These open it with QMenu::popup and return while it is shown.
namespace popupmenus {
enum class Side
{
    below, // the menu's top-left corner at the anchor's bottom-left corner
    above  // the menu's bottom edge on the anchor's top edge
};

// Opens `menu` beside `anchor`, moved by `offset`, and returns at once. A
// press on `anchor` while the menu is open only closes it. Above the anchor,
// the menu's items must be in place before it opens: its height places it.
void open(QMenu *menu, QWidget *anchor, Side side = Side::below, QPoint offset = {});
// Opens `menu` beside `button` whenever the button is clicked.
void attach(QAbstractButton *button, QMenu *menu, Side side = Side::below);
} // namespace popupmenus
