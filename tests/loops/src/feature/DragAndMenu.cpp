#include <QDrag>
#include <QMenu>

// A drag is allowed in Drag.cpp alone; here it is refused like the menu.
void dragOrAsk(QDrag *drag, QMenu *menu)
{
    drag->exec(Qt::MoveAction);
    menu->popup(QPoint());
}
