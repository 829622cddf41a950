/*
 * Opens a menu at the row's global position with exec(), blocking until chosen.
 */
#include <QMenu>

void showRowMenu(QWidget *row, QPoint at)
{
    auto *menu = new QMenu(row);
    menu->exec (row->mapToGlobal(at));
}
