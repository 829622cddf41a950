/*
 * Checks the conversation warm cache: how a key is built from its parts, that it holds eight
 * entries and drops the least recently used when a ninth arrives, that a lookup counts as a use,
 * that storing an existing key replaces it in place, and how a miss and clear behave. Each entry
 * carries any-typed transcript and bundle values plus an optional etag.
 */
#include "workspace/ConversationWarmCache.h"

#include <QTest>

namespace testconversationwarmcache {

namespace {
// Lists, in the given order, the keys the cache still answers. Each probe is itself a lookup and
// may refresh recency, so it is called only after the eviction under test.
QStringList keysLeft(ConversationWarmCache &cache, const QStringList &keys)
{
    QStringList left;
    for (const QString &key : keys)
        if (cache.lookup(key))
            left << key;
    return left;
}
} // namespace

class TestConversationWarmCache : public QObject
{
    Q_OBJECT

private slots:
    void keys()
    {
        QCOMPARE(ConversationWarmCache::key(u"s"_qs, u"a"_qs, u"c"_qs, false), u"s:a:c"_qs);
        // The archive flag only prefixes the same colon-joined key with "arch:".
        QCOMPARE(ConversationWarmCache::key(u"s"_qs, u"a"_qs, u"c"_qs, true), u"arch:s:a:c"_qs);
    }

    void ninthKeyEvictsTheLeastRecentlyUsed_data()
    {
        QTest::addColumn<bool>("lookUpFirst");
        QTest::addColumn<QString>("evicted");
        QTest::newRow("untouched first key goes") << false << u"k0"_qs;
        QTest::newRow("a looked-up first key stays, the second goes") << true << u"k1"_qs;
    }
    void ninthKeyEvictsTheLeastRecentlyUsed()
    {
        QFETCH(bool, lookUpFirst);
        QFETCH(QString, evicted);
        ConversationWarmCache cache;
        QStringList keys;
        for (int i = 0; i < 8; ++i) {
            keys << u"k"_qs + QString::number(i);
            cache.store(keys.last(), i, i * 10, std::nullopt);
        }
        // Looking up k0 makes it the most recent, which leaves k1 as the oldest.
        if (lookUpFirst)
            QVERIFY(cache.lookup(u"k0"_qs));
        keys << u"k8"_qs;
        cache.store(u"k8"_qs, 8, 80, u"\"e8\""_qs);
        // Still eight: the ninth store removed exactly one entry.
        QCOMPARE(cache.size(), 8);
        QStringList expected = keys;
        expected.removeOne(evicted);
        QCOMPARE(keysLeft(cache, keys), expected);
    }

    void storingAgainReplacesWithoutEvicting()
    {
        ConversationWarmCache cache;
        for (int i = 0; i < 8; ++i)
            cache.store(u"k"_qs + QString::number(i), i, i, std::nullopt);
        // k0 already exists, so the full cache is rewritten in place rather than losing an entry.
        cache.store(u"k0"_qs, 100, 200, u"\"new\""_qs);
        QCOMPARE(cache.size(), 8);
        const auto entry = cache.lookup(u"k0"_qs);
        QCOMPARE(std::any_cast<int>(entry->transcript), 100);
        QCOMPARE(std::any_cast<int>(entry->bundle), 200);
        QCOMPARE(entry->etag, std::optional<QString>(u"\"new\""_qs));
        // k0 is now the most recent: the next new key evicts k1.
        cache.store(u"k9"_qs, 9, 9, std::nullopt);
        QVERIFY(cache.lookup(u"k0"_qs));
        QVERIFY(!cache.lookup(u"k1"_qs));
    }

    void missChangesNothingAndClearEmpties()
    {
        ConversationWarmCache cache;
        cache.store(ConversationWarmCache::key(u"s"_qs, u"a"_qs, u"c"_qs, false), 1, 1, std::nullopt);
        // The same parts with the archive flag give a different key, so this misses and the stored
        // entry stays.
        QVERIFY(!cache.lookup(ConversationWarmCache::key(u"s"_qs, u"a"_qs, u"c"_qs, true)));
        QCOMPARE(cache.size(), 1);
        cache.clear();
        QCOMPARE(cache.size(), 0);
        QVERIFY(!cache.lookup(u"s:a:c"_qs));
    }
};

} // namespace testconversationwarmcache

QTEST_GUILESS_MAIN(testconversationwarmcache::TestConversationWarmCache)
#include "TestConversationWarmCache.moc"
