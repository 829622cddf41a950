#pragma once

#include "host-client/DraftAttachment.h"
#include "host-client/HostClient.h"
#include "model/Pairing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QUuid>

// Small helpers shared by the outbox tests.
namespace outboxtest {
inline HostClient client(const QString &address = QStringLiteral("http://127.0.0.1:9/"),
                         const QString &token = QStringLiteral("token-a"))
{
    Pairing pairing;
    pairing.address = QUrl(address);
    pairing.token = token;
    return HostClient(pairing);
}

inline QJsonObject prompt(const QString &text, const QString &request = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
                          const QString &account = QStringLiteral("demo"))
{
    return QJsonObject{{QStringLiteral("kind"), QStringLiteral("prompt")},
                       {QStringLiteral("accountId"), account},
                       {QStringLiteral("prompt"), text},
                       {QStringLiteral("requestId"), request}};
}

// A draft attachment in a private folder of its own under `root`.
inline DraftAttachment attachment(const QString &root, const QByteArray &bytes, bool photo = false,
                                  const QString &name = QStringLiteral("notes.txt"))
{
    const QUuid id = QUuid::createUuid();
    const QString folder = root + u'/' + id.toString(QUuid::WithoutBraces).toUpper();
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/contents"));
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return DraftAttachment{id, name, file.fileName(), photo};
}

inline QFile::Permissions modeOf(const QString &path)
{
    return QFileInfo(path).permissions() &
           (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup |
            QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
}

constexpr QFile::Permissions k0700 = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions k0600 = QFile::ReadOwner | QFile::WriteOwner;
} // namespace outboxtest
