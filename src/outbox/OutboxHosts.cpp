// What becomes of a host's prompts when the host is removed from this
// computer, or saved again under another token.

#include "outbox/DeliveredStarts.h"
#include "outbox/OutboxDispatch.h"
#include "outbox/OutboxSender.h"
#include "outbox/OutboxStaging.h"
#include "storage/LocalRecords.h"

#include <QJsonDocument>

namespace {
// The entry staged again under the scope of `after`, with the same request
// identifier (the host knows a request by it, whatever the token), its age
// and what is known of its posting; the copy under `before` goes once the
// new one is on disk. None when it cannot be written: it then stays where
// it was.
std::optional<OutboxEntry> restagedEntry(const HostClient &before, const HostClient &after,
                                         const OutboxEntry &entry, bool attempting)
{
    const QJsonDocument document = QJsonDocument::fromJson(entry.payload);
    if (!document.isObject())
        return std::nullopt;
    try {
        OutboxEntry moved =
            OutboxStaging::stage(after, document.object(), entry.files, entry.text, entry.quote, false);
        moved.created = entry.created;
        // An attempt still on its way may post it: the receipt is asked
        // before the new token posts it again.
        moved.attempted = attempting ? std::optional<bool>(true) : entry.attempted;
        LocalRecords::save(moved, QStringLiteral("outbox"), moved.recordId());
        if (attempting) {
            // The record goes at once, so that the attempt under the former
            // scope, finding it gone, writes nothing back and posts nothing
            // more; the copies of its files may be uploading and stay until
            // the attempt has ended (the drain removes them then).
            LocalRecords::remove(QStringLiteral("outbox"), entry.recordId());
        } else {
            OutboxDispatch::discardLocalCopy(before, entry);
        }
        return moved;
    } catch (...) {
        return std::nullopt;
    }
}
} // namespace

QStringList OutboxSender::forgetHost(const HostClient &client)
{
    const QString scope = client.localScope();
    QStringList texts;
    QSet<QString> known;
    for (const Item &item : std::as_const(m_items)) {
        if (item.scope != scope)
            continue;
        known.insert(item.id);
        if (item.entry)
            known.insert(item.entry->id);
        if (item.phase.kind != Phase::Kind::delivered)
            texts.append(item.draftText.isEmpty() ? item.text : item.draftText);
    }
    // What is staged on disk goes too, also what no item holds (older than
    // an hour, left to the records).
    const QList<OutboxEntry> entries = OutboxStaging::entries(client);
    for (const OutboxEntry &entry : entries) {
        if (!known.contains(entry.id))
            texts.append(entry.text && !entry.text->isEmpty() ? *entry.text : entry.prompt());
        OutboxDispatch::discardLocalCopy(client, entry);
    }
    // Nothing of the host is posted any more: its drain finds nothing left
    // and ends, and no wake or retry finds its client.
    m_forgotten.insert(scope);
    m_clients.remove(scope);
    for (const DeliveredStart &start : DeliveredStarts::of(client))
        DeliveredStarts::forget(scope, start.account, start.request);
    removeItems([&](const Item &item) {
        if (item.scope != scope)
            return false;
        m_feedback.remove(item.id);
        return true;
    });
    unpark(scope);
    return texts;
}

void OutboxSender::moveHost(const HostClient &before, const HostClient &after)
{
    const QString from = before.localScope();
    const QString to = after.localScope();
    if (from == to)
        return;
    QHash<QString, OutboxEntry> moved; // by request identifier
    const QList<OutboxEntry> entries = OutboxStaging::entries(before);
    for (const OutboxEntry &entry : entries) {
        // Only an attempt that started under this scope may be uploading
        // these copies; one that started before an earlier move keeps the
        // copies of where it started, and these go with their record.
        const bool attempting = std::any_of(m_items.cbegin(), m_items.cend(), [&](const Item &item) {
            return item.scope == from && item.entry && item.entry->id == entry.id &&
                   m_attempting.value(item.id) == from;
        });
        if (const auto written = restagedEntry(before, after, entry, attempting))
            moved.insert(entry.account + u'\n' + entry.id, *written);
    }
    QList<Item> touched;
    for (Item &item : m_items) {
        if (item.scope != from)
            continue;
        if (item.entry) {
            const auto found = moved.constFind(item.entry->account + u'\n' + item.entry->id);
            if (found != moved.constEnd()) {
                item.entry = *found;
            } else if (OutboxStaging::isStaged(before, *item.entry)) {
                // It could not be written under the new token: it stays
                // with the former one, as it was.
                continue;
            }
            // Neither: the host took it, or it was discarded; an attempt
            // under the new token finds it gone.
        }
        touched.append(item);
        item.scope = to;
        touched.append(item);
    }
    m_clients.remove(from);
    m_clients.insert(to, after);
    DeliveredStarts::move(from, to);
    m_forgotten.remove(to);
    // A drain asleep under the former token wakes, finds nothing left and
    // ends; the new token's drain takes the prompts on.
    unpark(from);
    if (!touched.isEmpty())
        changed(touched);
    wake(to);
}
