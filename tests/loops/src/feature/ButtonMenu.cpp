#include <QMenu>
#include <QToolButton>

// Qt runs a button's own menu with exec() as the button is pressed.
void offerChoices(QToolButton *button)
{
    auto *menu = new QMenu(button);
    menu->addAction("Rename");
    button->setMenu (menu);
}
