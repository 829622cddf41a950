/*
 * Shows a question box modally with exec(), blocking until it closes.
 */
#include <QMessageBox>

void askBeforeRemoving(QWidget *parent)
{
    QMessageBox box(QMessageBox::Question, "Remove?", "Remove it?", QMessageBox::NoButton, parent);
    box.exec();
}
