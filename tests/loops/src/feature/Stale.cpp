#include <QMenu>

// The menu that the list allows here opens with popup() now.
void showMenu(QMenu *menu, QPoint at)
{
    menu->popup(at);
}
