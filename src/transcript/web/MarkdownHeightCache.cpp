/*
 * Keeps the heights the reader page measured in a map capped at limit entries, with a list holding
 * insertion order. A new key goes to the end of the list, and when the list is full the oldest key
 * first leaves both containers; storing again under a known key keeps its place. Every function
 * reaches the heights through memory(), which returns whatever g_store yields, and that is also
 * what each Scope's member is built from.
 */
#include "transcript/web/MarkdownHeightCache.h"

#include "platform/SharedInstance.h"
#include "transcript/TextLayoutCache.h"

namespace MarkdownHeightCache {
struct Store
{
    QHash<Key, double> heights;
    QList<Key> order; // oldest first
};

namespace {
Store &processStore()
{
    static Store s;
    return s;
}

constinit SharedInstance<Store> g_store(&processStore);

Store &memory()
{
    return g_store.get();
}
} // namespace

Scope::Scope() : m_store(g_store) {}

Scope::~Scope() = default;

Key key(const QString &text, double size, ReadingTypeface typeface)
{
    // The size is kept in half points, so 13 becomes 26; through roundAway, nearby fractional
    // sizes share one key.
    return Key{text, roundAway(size * 2), typeface};
}

std::optional<double> height(const Key &key)
{
    const auto found = memory().heights.constFind(key);
    if (found == memory().heights.constEnd())
        return std::nullopt;
    return found.value();
}

void store(const Key &key, double value)
{
    Store &s = memory();
    if (!s.heights.contains(key)) {
        // The oldest key is dropped only when a new key arrives and the list already holds limit
        // keys.
        if (s.order.size() >= limit)
            s.heights.remove(s.order.takeFirst());
        s.order.append(key);
    }
    s.heights.insert(key, value);
}

qsizetype count()
{
    return memory().heights.size();
}
} // namespace MarkdownHeightCache
