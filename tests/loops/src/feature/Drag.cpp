#include <QDrag>

// Listed: a drag's own loop is allowed here, and nothing else.
void dragRow(QDrag *drag)
{
    drag->exec(Qt::MoveAction);
}
