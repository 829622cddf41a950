#include "ui-kit/FileChooser.h"

#include "ui-kit/DialogEnd.h"

#include <QFileDialog>
#include <QPointer>
#include <memory>

QCoro::Task<QStringList> chooseFiles(QWidget *parent, FileChoice choice)
{
    // Parented to the asker's window (the main window, or the sheet the
    // asker sits in) rather than to the view itself, so that it is modal over
    // that window and goes with it; an asker that goes meanwhile while its
    // window stays finds out through its own guard after the wait.
    auto *dialog = new QFileDialog(parent ? parent->window() : nullptr, choice.title);
    dialog->setObjectName(choice.objectName);
    switch (choice.kind) {
    case FileChoice::Kind::openFiles:
        dialog->setFileMode(QFileDialog::ExistingFiles);
        break;
    case FileChoice::Kind::openFile:
        dialog->setFileMode(QFileDialog::ExistingFile);
        break;
    case FileChoice::Kind::saveFile:
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        break;
    case FileChoice::Kind::folder:
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    if (!choice.proposed.isEmpty()) {
        if (choice.kind == FileChoice::Kind::saveFile)
            dialog->selectFile(choice.proposed);
        else
            dialog->setDirectory(choice.proposed);
    }
    if (!choice.filter.isEmpty())
        dialog->setNameFilter(choice.filter);
    co_return co_await chooseFiles(dialog);
}

QCoro::Task<QStringList> chooseFiles(QFileDialog *dialog)
{
    if (!dialog)
        co_return {};
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // The choice is taken as the chooser accepts, since after the wait it
    // may be gone; the holder lives in this frame for as long as the wait.
    auto chosen = std::make_shared<QStringList>();
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog,
                     [chosen](const QStringList &files) { *chosen = files; });
    dialog->open();
    const std::optional<int> code = co_await dialogEnd(dialog);
    if (code != QDialog::Accepted)
        co_return {};
    co_return *chosen;
}
