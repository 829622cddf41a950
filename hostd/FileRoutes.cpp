#include "HostServer.h"
#include "HostState.h"
#include "Routes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QMimeDatabase>
#include <QMutex>
#include <QSet>
#include <memory>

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

// What tests change with PUT files/settings (test hooks only): the
// disposition assets are answered with, asset names answered as missing, and
// a file of the working folder made of generated lines of any size, so a
// test of a big download needs no big file on disk.
struct FileSettings
{
    QMutex mutex;
    QByteArray disposition = "attachment";
    QSet<QString> missing;
    QString bigName;
    qint64 bigBytes = 0;
};

FileSettings &fileSettings()
{
    static FileSettings held;
    return held;
}

constexpr qint64 kChunk = 256 * 1024;

// The file's bytes chunk by chunk, so neither side holds a big file whole.
std::function<void(const std::function<bool(const QByteArray &)> &)> fileStream(const QString &path)
{
    return [path](const std::function<bool(const QByteArray &)> &write) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        while (!file.atEnd()) {
            const QByteArray chunk = file.read(kChunk);
            if (chunk.isEmpty() || !write(chunk))
                return;
        }
    };
}

// `bytes` of numbered lines, cut at the exact size.
std::function<void(const std::function<bool(const QByteArray &)> &)> generatedStream(qint64 bytes)
{
    return [bytes](const std::function<bool(const QByteArray &)> &write) {
        qint64 sent = 0;
        qint64 line = 1;
        QByteArray chunk;
        while (sent < bytes) {
            chunk.clear();
            while (chunk.size() < kChunk && sent + chunk.size() < bytes)
                chunk += "line " + QByteArray::number(line++) + " of a big generated file\n";
            chunk.truncate(qMin<qint64>(chunk.size(), bytes - sent));
            sent += chunk.size();
            if (!write(chunk))
                return;
        }
    };
}

HostResponse describe(const QString &path, const QString &name, const QString &kind, const QString &mime,
                      const QDateTime &modified, qint64 size)
{
    return HostResponse::json(QJsonObject{
        {QStringLiteral("path"), path},
        {QStringLiteral("name"), name},
        {QStringLiteral("kind"), kind},
        {QStringLiteral("mime"), mime},
        {QStringLiteral("modifiedAt"), modified.toUTC().toString(Qt::ISODateWithMs)},
        {QStringLiteral("size"), size},
    });
}

// A page's own file: the asset name resolved against the page's folder, with
// every link followed, must stay inside that folder and be a file.
std::optional<QFileInfo> pageAsset(const QFileInfo &page, const QString &asset)
{
    if (asset.isEmpty() || QDir::isAbsolutePath(asset))
        return std::nullopt;
    const QString folder = page.absolutePath();
    const auto found = confined(folder, asset);
    if (!found || !found->isFile())
        return std::nullopt;
    return found;
}
} // namespace

void registerFileRoutes(HostServer &server, HostState &state)
{
    // GET files: a path's description; with download=1 its bytes; with
    // asset=<name> a file of the page's folder, marked as a plain download.
    server.route("GET", QStringLiteral("files"), [&state](const HostRequest &request, const QStringList &) {
        const QString account = request.param(QStringLiteral("account")).value_or(QString());
        const QString session = request.param(QStringLiteral("session")).value_or(QString());
        const QString path = request.param(QStringLiteral("path")).value_or(QString());
        const std::optional<QString> asset = request.param(QStringLiteral("asset"));
        // A NUL would cut the name short in the file system ("a.txt\0.png"
        // naming "a.txt"): such a request names no file.
        if (path.contains(QChar(0)) || (asset && asset->contains(QChar(0))))
            return HostResponse::error(400, QStringLiteral("文件路径无效"));
        const auto conversation = state.conversation(account, session);
        if (!conversation)
            return HostResponse::error(404, QStringLiteral("会话不存在"));
        const QString cwd = conversation->record.value(QStringLiteral("cwd")).toString();
        const bool download = request.param(QStringLiteral("download")) == u"1";

        FileSettings &held = fileSettings();
        QMutexLocker lock(&held.mutex);
        if (!asset && !held.bigName.isEmpty() && !cwd.isEmpty()) {
            const QString bigPath = QDir(QFileInfo(cwd).canonicalFilePath()).filePath(held.bigName);
            if (path == held.bigName || path == bigPath) {
                if (download) {
                    HostResponse response;
                    response.contentType = "application/octet-stream";
                    response.headers.append({QByteArray("Content-Disposition"), QByteArray("attachment")});
                    response.stream = generatedStream(held.bigBytes);
                    return response;
                }
                const QString mime =
                    QMimeDatabase().mimeTypeForFile(held.bigName, QMimeDatabase::MatchExtension).name();
                return describe(bigPath, QFileInfo(held.bigName).fileName(),
                                kindOf(QFileInfo(held.bigName), mime), mime, QDateTime::currentDateTimeUtc(),
                                held.bigBytes);
            }
        }

        const auto info = confined(cwd, path);
        if (!info)
            return HostResponse::error(404, QStringLiteral("文件不存在"));
        if (asset) {
            const auto found = info->isFile() ? pageAsset(*info, *asset) : std::nullopt;
            if (!found || held.missing.contains(*asset))
                return HostResponse::error(404, QStringLiteral("文件不存在"));
            HostResponse response;
            response.contentType = QMimeDatabase().mimeTypeForFile(*found).name().toUtf8();
            response.headers.append({QByteArray("Content-Disposition"), held.disposition});
            response.stream = fileStream(found->filePath());
            return response;
        }
        const QString mime =
            info->isDir() ? QStringLiteral("inode/directory") : QMimeDatabase().mimeTypeForFile(*info).name();
        if (download) {
            if (info->isDir())
                return HostResponse::error(400, QStringLiteral("这是文件夹"));
            if (!info->isReadable())
                return HostResponse::error(404, QStringLiteral("文件不存在"));
            HostResponse response;
            response.contentType = "application/octet-stream";
            response.headers.append({QByteArray("Content-Disposition"), QByteArray("attachment")});
            response.stream = fileStream(info->filePath());
            return response;
        }
        return describe(info->filePath(), info->fileName(), kindOf(*info, mime), mime, info->lastModified(),
                        info->isDir() ? 0 : info->size());
    });
    if (!server.config().testHooks)
        return;
    server.route(
        "PUT", QStringLiteral("files/settings"), [](const HostRequest &request, const QStringList &) {
            const QJsonObject body = request.jsonBody().value_or(QJsonObject());
            FileSettings &held = fileSettings();
            QMutexLocker lock(&held.mutex);
            held.disposition =
                body.value(QStringLiteral("disposition")).toString(QStringLiteral("attachment")).toUtf8();
            held.missing.clear();
            for (const QJsonValue &name : body.value(QStringLiteral("missing")).toArray())
                held.missing.insert(name.toString());
            const QJsonObject big = body.value(QStringLiteral("big")).toObject();
            held.bigName = big.value(QStringLiteral("name")).toString();
            held.bigBytes = qint64(big.value(QStringLiteral("bytes")).toDouble());
            return HostResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
        });
}
