/*
 * Shows a modal warning box through the static helper, blocking until dismissed.
 */
#include <QMessageBox>

void warn(QWidget *parent)
{
    QMessageBox::warning(parent, "Failed", "It failed.");
}
