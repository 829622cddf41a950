#pragma once

#include <QString>
#include <QStringList>

class WebReaderPlugin;

// Opens the web reader's module (WebReaderPlugin.h) the first time a reader
// is shown, so that a start of the application does not load the web engine.
namespace webreaderloader {
// Whether this build made the module; without it nothing offers a reader.
bool built();

// Where the module is looked for, most wanted first: beside the executable,
// in the library folder of the installed layout (<prefix>/lib/virurevor
// beside <prefix>/bin), and where this build wrote it (a test runs from a
// folder of its own).
QStringList candidates();

struct Opened
{
    WebReaderPlugin *plugin = nullptr;
    // Why there is no plugin: what was looked for, or why it did not open.
    QString error;
};

// Opens the first of `paths` that exists. A module once opened stays loaded
// for the life of the process.
Opened open(const QStringList &paths);

// The module of this build, opened on the first call; later calls give the
// same answer.
const Opened &shared();
} // namespace webreaderloader
