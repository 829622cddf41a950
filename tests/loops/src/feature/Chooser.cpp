/*
 * Opens the folder chooser modally; returns the chosen folder's path, empty on cancel.
 */
#include <QFileDialog>

QString chooseFolder(QWidget *parent)
{
    return QFileDialog::getExistingDirectory(parent, "Folder");
}
