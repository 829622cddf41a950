/*
 * Asks for a name in a modal dialog, blocking until it closes.
 */
#include <QInputDialog>

QString askName(QWidget *parent)
{
    return QInputDialog::getText(parent, "Name", "Name");
}
