/*
 * Looks for one of our plugin modules in a fixed order of places and loads the first file that
 * exists: candidates() builds the list, open() walks it and gives back the instance or a reason in
 * words.
 */
#include "platform/ModuleLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

namespace moduleloader {

QStringList candidates(const QString &built)
{
    if (built.isEmpty())
        return {};
    // Only the file name of `built` is kept, so both installed places look for the same name: a
    // built /b/out/libreader.so is looked for as <exe dir>/libreader.so and as <exe
    // dir>/../lib/virurevor/libreader.so.
    const QString name = QFileInfo(built).fileName();
    const QDir executable(QCoreApplication::applicationDirPath());
    QStringList paths{executable.filePath(name),
                      QDir::cleanPath(executable.filePath(QStringLiteral("../lib/virurevor/") + name)),
                      built};
    // A build that writes its module beside the executable makes `built` equal the first path, and
    // that path is then listed only once.
    paths.removeDuplicates();
    return paths;
}

Opened open(const QStringList &paths, const std::function<bool(QObject *)> &fits, const QString &what)
{
    for (const QString &path : paths) {
        if (!QFileInfo(path).isFile())
            continue;
        // The loader is left alive on purpose: the module must stay loaded
        // while what it made lives, that is until the process ends.
        auto *loader = new QPluginLoader(path, QCoreApplication::instance());
        QObject *instance = loader->instance();
        if (instance && fits(instance))
            return {instance, {}};
        // Only the first file that exists is tried: one that fails to load or does not fit ends
        // the search with its reason.
        const QString why =
            instance ? QStringLiteral("%1 is not the %2").arg(path, what) : loader->errorString();
        delete loader;
        return {nullptr, why};
    }
    if (paths.isEmpty())
        return {nullptr, QStringLiteral("the %1 is not part of this build").arg(what)};
    return {nullptr, QStringLiteral("no %1 module at %2").arg(what, paths.join(QStringLiteral(", ")))};
}

} // namespace moduleloader
