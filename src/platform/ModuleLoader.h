#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

// Opens a module of ours (a Qt plugin) the first time its feature is used
// instead of linking it, so that what the module carries (the web engine,
// the PDF renderer) is not loaded, and does not cost time and memory, at
// every start of the application.
namespace moduleloader {

// Where a module is looked for, most wanted first: beside the executable, in
// the library folder of the installed layout (<prefix>/lib/virurevor beside
// <prefix>/bin), and `built`, where this build wrote it (a test runs from a
// folder of its own). None when `built` is empty: the build made no module.
QStringList candidates(const QString &built);

struct Opened
{
    QObject *instance = nullptr;
    // Why there is no instance: what was looked for, or why it did not open.
    QString error;
};

// Opens the first of `paths` that exists and gives its instance when `fits`
// accepts it. `what` names the module in the reasons ("web reader"). A module
// once opened stays loaded for the life of the process: the widgets it made
// run its code until they go.
Opened open(const QStringList &paths, const std::function<bool(QObject *instance)> &fits,
            const QString &what);

template <typename Plugin> struct OpenedAs
{
    Plugin *plugin = nullptr;
    QString error;
};

// open() for a module that implements the interface `Plugin`.
template <typename Plugin> OpenedAs<Plugin> openAs(const QStringList &paths, const QString &what)
{
    const Opened opened = open(
        paths, [](QObject *instance) { return qobject_cast<Plugin *>(instance) != nullptr; }, what);
    return {qobject_cast<Plugin *>(opened.instance), opened.error};
}

} // namespace moduleloader
