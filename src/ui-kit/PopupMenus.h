#pragma once

#include <QPoint>
#include <QToolButton>
#include <functional>

class QAbstractButton;
class QMenu;
class QStyleOptionToolButton;
class QWidget;

// Menus that open from a button without a nested event loop. A button's own
// menu (QToolButton::setMenu, QPushButton::setMenu) runs QMenu::exec, so
// whatever pressed the button, a screen reader's press action among them,
// waits until the menu closes, and a refresh that deletes the button's row
// meanwhile runs inside that wait. These open it with QMenu::popup and return
// while it is shown.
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
// Opens `menu` beside `button` whenever the button is clicked: by the pointer,
// by Space (and Return where the window presses the focused button), by a
// screen reader's press. The button stays down while the menu it opened is
// shown. Attaching another menu to the same button puts it in the first one's
// place.
void attach(QAbstractButton *button, QMenu *menu, Side side = Side::below);
// Opens a menu that `make` builds at each click, beside `button`: for a button
// on a row that a refresh may build again while the menu is open. The menu
// made belongs to something that outlives the row (its parent), acts on what
// it copied, and goes once closed (the kit sets Qt::WA_DeleteOnClose). A
// null menu opens nothing.
void attach(QAbstractButton *button, std::function<QMenu *()> make, Side side = Side::below);
// The menu last attached to `button` (or made by it, while that lives), or
// null.
QMenu *attached(const QAbstractButton *button);

// A tool button for an attached menu that looks and reads as a button with a
// menu of its own: the style draws its menu arrow (a style sheet's
// ::menu-indicator rules apply), and assistive technology is told of a menu
// button whose press opens the menu.
class MenuButton : public QToolButton
{
    Q_OBJECT
public:
    explicit MenuButton(QWidget *parent = nullptr);

protected:
    void initStyleOption(QStyleOptionToolButton *option) const override;
};
} // namespace popupmenus
