#include "outbox/DeliveredStarts.h"

#include "host-client/HostClient.h"
#include "outbox/OutboxEntry.h"
#include "platform/JsonReader.h"
#include "storage/LocalRecords.h"

#include <QDir>
#include <QFile>

namespace {
const QString kGroup = QStringLiteral("outbox-starts");

QList<DeliveredStart> kept(const QString &scope)
{
    const QDir folder(LocalRecords::root() + u'/' + kGroup);
    QList<DeliveredStart> out;
    for (const QString &name : folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        try {
            DeliveredStart start = decodeJson<DeliveredStart>(file.readAll());
            if (start.scope == scope)
                out.append(std::move(start));
        } catch (const std::exception &) {
            // A damaged record names no job to follow.
        }
    }
    return out;
}
} // namespace

QJsonObject DeliveredStart::toJson() const
{
    return QJsonObject{
        {QStringLiteral("scope"), scope},     {QStringLiteral("account"), account},
        {QStringLiteral("request"), request}, {QStringLiteral("job"), job},
        {QStringLiteral("text"), text},
    };
}

DeliveredStart DeliveredStart::fromJson(const JsonReader &json)
{
    DeliveredStart start;
    start.scope = json.required<QString>("scope");
    start.account = json.required<QString>("account");
    start.request = json.required<QString>("request");
    start.job = json.required<QString>("job");
    start.text = json.optional<QString>("text").value_or(QString());
    return start;
}

namespace DeliveredStarts {
void remember(const DeliveredStart &start)
{
    try {
        LocalRecords::save(start, kGroup, OutboxEntry::recordId(start.scope, start.account, start.request));
    } catch (const std::exception &) {
    }
}

void forget(const QString &scope, const QString &account, const QString &request)
{
    LocalRecords::remove(kGroup, OutboxEntry::recordId(scope, account, request));
}

QList<DeliveredStart> of(const HostClient &client)
{
    return kept(client.localScope());
}

void move(const QString &scope, const QString &to)
{
    for (DeliveredStart start : kept(scope)) {
        start.scope = to;
        remember(start);
        forget(scope, start.account, start.request);
    }
}
} // namespace DeliveredStarts
