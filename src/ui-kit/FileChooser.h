#pragma once

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

class QFileDialog;
class QWidget;

// What a file chooser asks for.
struct FileChoice
{
    enum class Kind { openFiles, openFile, saveFile, folder };
    Kind kind = Kind::openFile;
    QString title;
    // The folder it starts in, or for saving the proposed name or path.
    QString proposed;
    // Name filters as the toolkit spells them ("CSV (*.csv)"); empty for all files.
    QString filter;
    // The chooser's own object name, by which a test finds it.
    QString objectName;
};

// Opens the toolkit's file chooser window-modal over `parent`'s window and
// gives the chosen paths: empty when it was cancelled, or when it went away
// unanswered because the window it belonged to closed. It runs no event loop
// of its own: the caller waits in a coroutine while the application's loop
// runs, so whatever may be deleted meanwhile (the view that asked among it)
// must be checked again after the wait, through a QPointer.
QCoro::Task<QStringList> chooseFiles(QWidget *parent, FileChoice choice);

// The same for a chooser the caller built itself (to set more than a
// FileChoice says); it is deleted when it closes.
QCoro::Task<QStringList> chooseFiles(QFileDialog *dialog);
