#include "HostServer.h"
#include "HostState.h"
#include "Routes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

namespace {
// A produced file of a conversation: the path resolved against the
// conversation's working folder, with every link followed, must stay inside
// that folder. Anything else is answered as if it did not exist.
std::optional<QFileInfo> confined(const QString &cwd, const QString &path)
{
    if (cwd.isEmpty() || path.isEmpty())
        return std::nullopt;
    const QString root = QFileInfo(cwd).canonicalFilePath();
    if (root.isEmpty())
        return std::nullopt;
    const QString joined = QDir::isAbsolutePath(path) ? path : QDir(cwd).filePath(path);
    const QString real = QFileInfo(joined).canonicalFilePath();
    if (real.isEmpty())
        return std::nullopt;
    if (real != root && !real.startsWith(root.endsWith(u'/') ? root : root + u'/'))
        return std::nullopt;
    return QFileInfo(real);
}

QString kindOf(const QFileInfo &info, const QString &mime)
{
    if (info.isDir())
        return QStringLiteral("directory");
    const QString suffix = info.suffix().toLower();
    if (suffix == u"md" || suffix == u"markdown")
        return QStringLiteral("markdown");
    if (suffix == u"html" || suffix == u"htm")
        return QStringLiteral("html");
    if (mime.startsWith(u"text/") || mime == u"application/json")
        return QStringLiteral("text");
    return QStringLiteral("file");
}
} // namespace

void registerFileRoutes(HostServer &server, HostState &state)
{
    server.route("GET", QStringLiteral("files"), [&state](const HostRequest &request, const QStringList &) {
        const QString account = request.param(QStringLiteral("account")).value_or(QString());
        const QString session = request.param(QStringLiteral("session")).value_or(QString());
        const QString path = request.param(QStringLiteral("path")).value_or(QString());
        const auto conversation = state.conversation(account, session);
        if (!conversation)
            return HostResponse::error(404, QStringLiteral("会话不存在"));
        const QString cwd = conversation->record.value(QStringLiteral("cwd")).toString();
        const auto info = confined(cwd, path);
        if (!info)
            return HostResponse::error(404, QStringLiteral("文件不存在"));
        const QString mime =
            info->isDir() ? QStringLiteral("inode/directory") : QMimeDatabase().mimeTypeForFile(*info).name();
        if (request.param(QStringLiteral("download")) == u"1") {
            if (info->isDir())
                return HostResponse::error(400, QStringLiteral("这是文件夹"));
            QFile file(info->filePath());
            if (!file.open(QIODevice::ReadOnly))
                return HostResponse::error(404, QStringLiteral("文件不存在"));
            HostResponse response;
            response.contentType = "application/octet-stream";
            response.headers.append({QByteArray("Content-Disposition"), QByteArray("attachment")});
            response.body = file.readAll();
            return response;
        }
        return HostResponse::json(QJsonObject{
            {QStringLiteral("path"), info->filePath()},
            {QStringLiteral("name"), info->fileName()},
            {QStringLiteral("kind"), kindOf(*info, mime)},
            {QStringLiteral("mime"), mime},
            {QStringLiteral("modifiedAt"), info->lastModified().toUTC().toString(Qt::ISODateWithMs)},
            {QStringLiteral("size"), info->isDir() ? 0 : info->size()},
        });
    });
}
