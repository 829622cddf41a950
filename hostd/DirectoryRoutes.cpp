#include "HostServer.h"
#include "HostState.h"
#include "Routes.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

namespace {
// Whether `path` (already canonical) is the home folder or lies below it.
bool insideHome(const QString &path, const QString &home)
{
    return path == home || path.startsWith(home + u'/');
}
} // namespace

// Folder listings for the folder picker: the listed folder's real path, its
// parent (none at the home folder) and the names of its sub-folders. No
// query and "start=home" both list the home folder. Only the user's home
// folder and what lies below it can be listed: a path with a ".." component
// is refused outright, and a path (or a listed entry) whose real location, symbolic
// links resolved, is outside the home folder is refused or left out.
void registerDirectoryRoutes(HostServer &server, HostState &state)
{
    server.route("GET", QStringLiteral("directories"), [&state](const HostRequest &request, const QStringList &) {
        const QString home = QFileInfo(state.homeDir()).canonicalFilePath();
        if (home.isEmpty())
            return HostResponse::error(500, QStringLiteral("主目录不可用"));
        QString asked = request.param(QStringLiteral("path")).value_or(QString());
        if (asked.isEmpty())
            asked = home;
        if (asked == u"~" || asked.startsWith(QStringLiteral("~/")))
            asked = home + asked.mid(1);
        if (!QDir::isAbsolutePath(asked))
            return HostResponse::error(400, QStringLiteral("路径必须是绝对路径"));
        if (asked.split(u'/').contains(QStringLiteral("..")))
            return HostResponse::error(403, QStringLiteral("不能离开主目录"));
        const QFileInfo info(asked);
        const QString real = info.canonicalFilePath();
        if (real.isEmpty() || !info.isDir())
            return HostResponse::error(404, QStringLiteral("文件夹不存在"));
        if (!insideHome(real, home))
            return HostResponse::error(403, QStringLiteral("不能离开主目录"));
        QJsonArray folders;
        const QDir dir(real);
        for (const QFileInfo &entry : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            if (entry.isSymLink() && !insideHome(entry.canonicalFilePath(), home))
                continue;
            folders.append(entry.fileName());
        }
        QJsonObject out{{QStringLiteral("path"), real}, {QStringLiteral("folders"), folders}};
        if (real != home)
            out.insert(QStringLiteral("parent"), QFileInfo(real).absolutePath());
        return HostResponse::json(out);
    });
}
