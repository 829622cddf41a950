#include "app/WebReaderLoader.h"

#include "transcript/web/WebReaderPlugin.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

namespace webreaderloader {

bool built()
{
#ifdef VR_WEB_READER_MODULE
    return true;
#else
    return false;
#endif
}

QStringList candidates()
{
#ifdef VR_WEB_READER_MODULE
    const QString built = QStringLiteral(VR_WEB_READER_MODULE);
    const QString name = QFileInfo(built).fileName();
    const QDir executable(QCoreApplication::applicationDirPath());
    QStringList paths{executable.filePath(name),
                      QDir::cleanPath(executable.filePath(QStringLiteral("../lib/virurevor/") + name)),
                      built};
    paths.removeDuplicates();
    return paths;
#else
    return {};
#endif
}

Opened open(const QStringList &paths)
{
    for (const QString &path : paths) {
        if (!QFileInfo(path).isFile())
            continue;
        // The loader is left alive on purpose: the module must stay loaded
        // while the reader's widgets live, that is until the process ends.
        auto *loader = new QPluginLoader(path, qApp);
        QObject *instance = loader->instance();
        if (auto *plugin = qobject_cast<WebReaderPlugin *>(instance))
            return {plugin, {}};
        const QString why =
            instance ? QStringLiteral("%1 is not the web reader").arg(path) : loader->errorString();
        delete loader;
        return {nullptr, why};
    }
    if (paths.isEmpty())
        return {nullptr, QStringLiteral("the web reader is not part of this build")};
    return {nullptr, QStringLiteral("no web reader module at %1").arg(paths.join(QStringLiteral(", ")))};
}

const Opened &shared()
{
    static const Opened opened = open(candidates());
    return opened;
}

} // namespace webreaderloader
