/*
 * Keeps up to capacity entries in a hash beside a key list ordered least to most recently used;
 * lookup and store move a key to the end, and store evicts from the front.
 */
#include "workspace/ConversationWarmCache.h"

QString ConversationWarmCache::key(const QString &scope, const QString &accountID, const QString &sessionID, bool archived)
{
    return (archived ? QStringLiteral("arch:") : QString()) + scope + QLatin1Char(':') + accountID +
           QLatin1Char(':') + sessionID;
}

std::optional<ConversationWarmCache::Entry> ConversationWarmCache::lookup(const QString &key)
{
    const auto found = m_entries.constFind(key);
    if (found == m_entries.constEnd())
        return std::nullopt;
    // Removing before appending keeps each key once in m_order, so its size matches the hash.
    m_order.removeOne(key);
    m_order.append(key);
    return *found;
}

void ConversationWarmCache::store(const QString &key, std::any transcript, std::any bundle, std::optional<QString> etag)
{
    m_entries.insert(key, Entry{std::move(transcript), std::move(bundle), std::move(etag)});
    m_order.removeOne(key);
    m_order.append(key);
    while (m_order.size() > capacity)
        m_entries.remove(m_order.takeFirst());
}

void ConversationWarmCache::clear()
{
    m_entries.clear();
    m_order.clear();
}
