#include "host-client/HostClient.h"

#include "model/Conversation.h"
#include "model/ReadingResource.h"
#include "platform/Clock.h"
#include "platform/Paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {
const QString kFiles = QStringLiteral("files");

Query filesQuery(const Conversation &conversation, const QString &path)
{
    return Query{{QStringLiteral("account"), conversation.accountId},
                 {QStringLiteral("session"), conversation.id},
                 {QStringLiteral("path"), path}};
}

[[noreturn]] void fileSystemFailure(const QString &what, const QString &path)
{
    throw HostError(what + QStringLiteral(": ") + path);
}

// Copies older than a week go; failures to list or remove are ignored.
void cleanOldCopies(const QString &root, const QDateTime &now)
{
    QDir dir(root);
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo &entry : entries) {
        const QDateTime modified = entry.lastModified();
        if (!modified.isValid() || modified.secsTo(now) <= 604800)
            continue;
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
}

// The copy is written as the body arrives, into its own fresh folder, and
// moved into place only once complete, so memory stays bounded whatever the
// file's size and a broken download leaves no partial copy behind.
QCoro::Task<QString> downloaded(HostClient client, QStringList path, HostClient::Options options,
                                QString name)
{
    const QString root = HostClient::previewsFolder();
    if (!Paths::makePrivateFolder(root))
        fileSystemFailure(L("无法创建预览文件夹"), root);
    cleanOldCopies(root, Clock::shared().now());
    const QString folder = QDir(root).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    if (!QDir().mkpath(folder))
        fileSystemFailure(L("无法创建预览文件夹"), folder);
    const QString target = QDir(folder).filePath(name);
    auto file = std::make_shared<QSaveFile>(target);
    if (!file->open(QIODevice::WriteOnly))
        fileSystemFailure(L("无法写入下载的文件"), target);
    options.saveTo = file;
    try {
        co_await client.request(std::move(path), std::move(options));
    } catch (...) {
        file->cancelWriting();
        QDir(folder).removeRecursively();
        throw;
    }
    if (!file->commit())
        fileSystemFailure(L("无法写入下载的文件"), target);
    co_return target;
}
QCoro::Task<QString> ready(QString path)
{
    co_return path;
}

QCoro::Task<QString> failed(HostError error)
{
    throw error;
    co_return QString();
}
} // namespace

bool HostClient::usesLocalFiles() const
{
    if (m_pairing.relay)
        return false;
    const QUrl &address = m_pairing.address;
    if (address.scheme() != u"http" || address.port() != 43117)
        return false;
    const QString host = address.host();
    return host == u"127.0.0.1" || host == u"localhost" || host == u"::1" || host == u"[::1]";
}

QString HostClient::previewsFolder()
{
    // A private folder of ours (0700) under the user's cache folder, not the
    // shared temporary folder where other users could read or plant copies.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return QDir(cache).filePath(QStringLiteral("VirureVOR/RazeduPreviews"));
}

std::optional<QString> HostClient::copyName(const QString &name)
{
    // The copy is named by the host's file name alone: a name that is empty,
    // a dot entry or holds a separator could place it outside its folder.
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/') || name.contains(QChar(0)))
        return std::nullopt;
    return name;
}

QCoro::Task<ResourceInfo> HostClient::resource(ReadingResource target, Conversation conversation) const
{
    return fetch<ResourceInfo>({kFiles}, QStringLiteral("GET"), filesQuery(conversation, target.path));
}

QCoro::Task<QString> HostClient::resourceFile(ResourceInfo info, Conversation conversation,
                                              std::shared_ptr<CancelToken> cancel) const
{
    // Every refusal is decided before any request and handed back through
    // the task, like a failure of the download itself.
    if (usesLocalFiles()) {
        if (!info.path.startsWith(u'/') || !QFileInfo::exists(info.path))
            return failed(HostError(L("主机上找不到这个文件，可能已移动或删除")));
        return ready(info.path);
    }
    if (info.kind == u"directory")
        return failed(HostError(L("这是主机上的文件夹")));
    const std::optional<QString> name = copyName(info.name);
    if (!name)
        return failed(HostError(L("文件路径无效")));
    Query query = filesQuery(conversation, info.path);
    query.append({QStringLiteral("download"), QStringLiteral("1")});
    Options options;
    options.query = std::move(query);
    options.cancel = std::move(cancel);
    return downloaded(*this, {kFiles}, std::move(options), *name);
}
