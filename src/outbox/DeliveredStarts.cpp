/*
 * Keeps delivered starts as one JSON record each in the "outbox-starts" group, keyed
 * "scope:account:request". `kept` scans that folder and filters by scope. `remember` and `forget`
 * write and remove single records, `move` rewrites a scope's records under a new token, and
 * `toRecords` restages a start's entry in the "outbox" group before removing the start's own
 * record.
 */
#include "outbox/DeliveredStarts.h"

#include "host-client/HostClient.h"
#include "platform/JsonReader.h"
#include "storage/LocalRecords.h"

#include <QDir>
#include <QFile>

namespace {
const QString kGroup = QStringLiteral("outbox-starts");
const QString kStagedGroup = QStringLiteral("outbox");

QList<DeliveredStart> kept(const QString &scope)
{
    // Scans the records folder directly in file-name order; files that cannot be opened or decoded
    // are skipped.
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

bool DeliveredStart::isOf(const OutboxEntry &staged) const
{
    // When the record keeps its entry, that entry's id is matched; older records without an entry
    // fall back to the request id.
    return staged.scope == scope && staged.account == account && staged.id == (entry ? entry->id : request);
}

QJsonObject DeliveredStart::toJson() const
{
    QJsonObject json{
        {QStringLiteral("scope"), scope},     {QStringLiteral("account"), account},
        {QStringLiteral("request"), request}, {QStringLiteral("job"), job},
        {QStringLiteral("text"), text},
    };
    if (entry)
        json.insert(QStringLiteral("entry"), entry->toJson());
    return json;
}

DeliveredStart DeliveredStart::fromJson(const JsonReader &json)
{
    DeliveredStart start;
    start.scope = json.required<QString>("scope");
    start.account = json.required<QString>("account");
    start.request = json.required<QString>("request");
    start.job = json.required<QString>("job");
    // A missing text reads as empty, and a missing entry stays absent, as in records of earlier
    // runs.
    start.text = json.optional<QString>("text").value_or(QString());
    start.entry = json.optional<OutboxEntry>("entry");
    return start;
}

namespace DeliveredStarts {
bool remember(const DeliveredStart &start)
{
    try {
        // The record id uses the same form as OutboxEntry::recordId, so remembering the same start
        // again overwrites its record.
        LocalRecords::save(start, kGroup, OutboxEntry::recordId(start.scope, start.account, start.request));
        return true;
    } catch (const std::exception &) {
        return false;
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
        // The kept entry's scope changes too, so isOf still matches staged entries under the new
        // token.
        if (start.entry)
            start.entry->scope = to;
        // The record under the former token goes only once the new one is
        // on disk: until then it is the only one.
        if (remember(start))
            forget(scope, start.account, start.request);
    }
}

bool toRecords(const DeliveredStart &start)
{
    if (!start.entry)
        return false;
    // The restaged entry takes the start's scope and account, is marked attempted, and carries no
    // file copies.
    OutboxEntry staged = *start.entry;
    staged.scope = start.scope;
    staged.account = start.account;
    staged.attempted = true;
    staged.files.clear();
    try {
        LocalRecords::save(staged, kStagedGroup, staged.recordId());
    } catch (const std::exception &) {
        return false;
    }
    // The delivered record is removed only after the staged one is saved; a failed save returns
    // false and leaves it in place.
    forget(start.scope, start.account, start.request);
    return true;
}
} // namespace DeliveredStarts
