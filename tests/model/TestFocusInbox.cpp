/*
 * Checks how a whole focus reply decodes into FocusInbox and how the helpers built on it behave.
 * Small builders make the JSON: itemJson fills one item from a fixed template, reply wraps items
 * with fixed counts and empty warnings and merges extra top-level keys over them, and emptyDesk
 * gives a desk whose six sections are all empty. Each slot decodes that JSON with decodeJson and
 * then checks one area: optional members, schema detection, which malformed replies throw
 * DecodingError, bucket raw values, FocusInboxIndex grouping, desk item order, and
 * FocusActionResult.
 */
#include "TestEnvironment.h"
#include "model/FocusInbox.h"
#include "platform/JsonReader.h"

#include <QJsonDocument>
#include <QTest>

namespace testfocusinbox {

namespace {
// An item with the given id, engine, account, bucket and, when not empty,
// lane and parent.
QJsonObject itemJson(const QString &id, const QString &engine, const QString &account, const QString &bucket,
                     const QString &lane = {}, const QString &foldedUnder = {})
{
    // The template carries every required key except the five set below, so callers vary only what
    // a test is about. Callers may still remove keys afterwards, as the broken-item row does with
    // session.
    QJsonObject object = JsonReader::parse(R"({
        "accountLabel": "L", "reason": "awaiting_reply", "activityAt": "2026-01-02T03:04:05Z",
        "session": {"id": "s", "accountId": "a", "title": "T", "preview": "P", "projectKey": "k", "userTurns": 1},
        "followed": false, "resolved": false})")
                             .object();
    object.insert(QStringLiteral("id"), id);
    object.insert(QStringLiteral("engine"), engine);
    object.insert(QStringLiteral("accountId"), account);
    object.insert(QStringLiteral("bucket"), bucket);
    // Lane and parent are left out entirely when empty rather than stored as empty strings, so
    // such items decode as if the keys were never sent.
    if (!lane.isEmpty())
        object.insert(QStringLiteral("lane"), lane);
    if (!foldedUnder.isEmpty())
        object.insert(QStringLiteral("foldedUnder"), foldedUnder);
    return object;
}

QByteArray reply(const QJsonArray &items, const QJsonObject &extra = {})
{
    // needsYou is fixed at 1 whatever the items are, so the shown tests never compare counts with
    // the item list.
    QJsonObject object{{QStringLiteral("counts"), QJsonObject{{QStringLiteral("needsYou"), 1},
                                                              {QStringLiteral("running"), 0},
                                                              {QStringLiteral("following"), 0},
                                                              {QStringLiteral("resolved"), 0}}},
                       {QStringLiteral("items"), items},
                       {QStringLiteral("warnings"), QJsonArray()}};
    // Extra keys go in after the defaults and overwrite them, so a test can replace warnings or
    // items this way, as the warning-without-message row does.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        object.insert(it.key(), it.value());
    return QJsonDocument(object).toJson();
}

// Ids are kept in item order, so comparing these lists also checks the order the model keeps.
QStringList ids(const QList<FocusInboxItem> &items)
{
    QStringList out;
    for (const FocusInboxItem &item : items)
        out.append(item.id);
    return out;
}

QJsonObject emptyDesk()
{
    QJsonObject desk;
    for (const char *key : {"act", "read", "todo", "running", "parked", "settled"})
        desk.insert(QLatin1String(key), QJsonArray());
    return desk;
}
} // namespace

class TestFocusInbox : public QObject
{
    Q_OBJECT

private slots:
    // A reply with only the four required keys decodes with every optional part absent, and the
    // counts that were not sent (waitingOthers, later, closed) come out as zero.
    void minimalReply()
    {
        const FocusInbox focus = decodeJson<FocusInbox>(reply({}));
        QVERIFY(focus.items.isEmpty() && focus.warnings.isEmpty());
        QVERIFY(!focus.inbox && !focus.manual && !focus.desk && !focus.badge && !focus.schema);
        QVERIFY(!focus.counts.waitingOthers && !focus.counts.later && !focus.counts.closed);
        QVERIFY(!focus.is138());
    }

    void schema_data()
    {
        QTest::addColumn<QJsonValue>("schema");
        QTest::addColumn<bool>("newer");
        // Only the number 2 makes is138 true. The numbers 1 and 3 and a null value leave it false,
        // while the string "2" fails decoding altogether (see replyFailures).
        QTest::newRow("2") << QJsonValue(2) << true;
        QTest::newRow("1") << QJsonValue(1) << false;
        QTest::newRow("3") << QJsonValue(3) << false;
        QTest::newRow("null") << QJsonValue() << false;
    }
    void schema()
    {
        QFETCH(QJsonValue, schema);
        QFETCH(bool, newer);
        QCOMPARE(decodeJson<FocusInbox>(reply({}, {{QStringLiteral("schema"), schema}})).is138(), newer);
    }

    void replyFailures_data()
    {
        QTest::addColumn<QByteArray>("json");
        // A schema sent as text is rejected rather than converted to a number.
        QTest::newRow("schema as text") << reply({}, {{QStringLiteral("schema"), QStringLiteral("2")}});
        QTest::newRow("no warnings") << QByteArray(
            R"({"counts":{"needsYou":0,"running":0,"following":0,"resolved":0},"items":[]})");
        QTest::newRow("no items") << QByteArray(
            R"({"counts":{"needsYou":0,"running":0,"following":0,"resolved":0},"warnings":[]})");
        QTest::newRow("no counts") << QByteArray(R"({"items":[],"warnings":[]})");
        QTest::newRow("count not an integer") << QByteArray(
            R"({"counts":{"needsYou":0.5,"running":0,"following":0,"resolved":0},"items":[],"warnings":[]})");
        // The inbox object must carry every lane it expects, so these three keys alone are not
        // enough.
        QTest::newRow("inbox short of a lane")
            << reply({}, {{QStringLiteral("inbox"), QJsonObject{{QStringLiteral("waiting"), 1},
                                                                {QStringLiteral("running"), 1},
                                                                {QStringLiteral("review"), 1}}}});
        QTest::newRow("warning without message") << reply(
            {}, {{QStringLiteral("warnings"), QJsonArray{QJsonObject{{QStringLiteral("accountId"), "a"}}}}});
        // A single item without its session makes the whole reply fail, even though the other item
        // is valid.
        QJsonObject brokenItem = itemJson("i", "codex", "a", "needs_you");
        brokenItem.remove(QStringLiteral("session"));
        QTest::newRow("one broken item") << reply({itemJson("ok", "codex", "a", "needs_you"), brokenItem});
        // The desk must hold all six sections; dropping only settled already fails.
        QJsonObject desk = emptyDesk();
        desk.remove(QStringLiteral("settled"));
        QTest::newRow("desk without settled") << reply({}, {{QStringLiteral("desk"), desk}});
    }
    void replyFailures()
    {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(DecodingError, decodeJson<FocusInbox>(json));
    }

    void buckets_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<int>("bucket"); // -1: none
        // Raw values are snake_case and must match exactly. Camel case, a capital letter or an
        // empty string give no bucket, which the test reports as -1.
        QTest::newRow("needs_you") << "needs_you" << int(FocusBucket::needsYou);
        QTest::newRow("waiting_others") << "waiting_others" << int(FocusBucket::waitingOthers);
        QTest::newRow("closed") << "closed" << int(FocusBucket::closed);
        QTest::newRow("camel case") << "waitingOthers" << -1;
        QTest::newRow("capital") << "Running" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void buckets()
    {
        QFETCH(QString, raw);
        QFETCH(int, bucket);
        const std::optional<FocusBucket> parsed = focusbucket::fromRawValue(raw);
        QCOMPARE(parsed ? int(*parsed) : -1, bucket);
        // This round trip does not depend on the data row: for each bucket, rawValue followed by
        // fromRawValue gives the same bucket back.
        for (FocusBucket each : focusbucket::allCases)
            QCOMPARE(focusbucket::fromRawValue(focusbucket::rawValue(each)),
                     std::optional<FocusBucket>(each));
    }

    void itemsInBucket()
    {
        // Item b uses an unknown spelling and c is running, so only a and d are in needsYou. d is
        // folded under a yet still listed, which shows that itemsIn does not skip folded items.
        const FocusInbox focus = decodeJson<FocusInbox>(reply(
            {itemJson("a", "codex", "1", "needs_you"), itemJson("b", "codex", "1", "needsYou"),
             itemJson("c", "codex", "1", "running"), itemJson("d", "codex", "1", "needs_you", "", "a")}));
        QCOMPARE(ids(focus.itemsIn(FocusBucket::needsYou)), (QStringList{"a", "d"}));
        QVERIFY(focus.itemsIn(FocusBucket::later).isEmpty());
    }

    void equality()
    {
        const FocusInbox plain = decodeJson<FocusInbox>(reply({}));
        const FocusInbox zero = decodeJson<FocusInbox>(reply({}, {{QStringLiteral("badge"), 0}}));
        const FocusInbox three = decodeJson<FocusInbox>(reply({}, {{QStringLiteral("badge"), 3}}));
        // A missing badge and a badge of 0 compare unequal, so the optional keeps absence apart
        // from zero. Decoding the same reply twice gives equal values.
        QVERIFY(!(plain == zero));
        QVERIFY(!(zero == three));
        QCOMPARE(zero.badge, std::optional<qint64>(0));
        QCOMPARE(decodeJson<FocusInbox>(reply({}, {{QStringLiteral("badge"), 0}})), zero);
    }

    void index_data()
    {
        QTest::addColumn<QJsonArray>("items");
        QTest::addColumn<QStringList>("expected");
        // expected: "lane:<lane>=<ids>", "bucket:<raw>=<ids>", "parent:<id>=<ids>", "engines=<sorted>",
        // "top=<0|1>"
        QTest::newRow("empty") << QJsonArray() << QStringList{"engines=", "top=0"};
        // A folded item is grouped by lane and by parent but never by bucket, and it does not
        // count as top-level, so top stays 0.
        QTest::newRow("only a folded item")
            << QJsonArray{itemJson("f", "codex", "1", "needs_you", "waiting", "p")}
            << QStringList{"lane:waiting=f", "parent:p=f", "engines=", "top=0"};
        // An item whose bucket is not a known raw value still counts as top-level but appears in
        // no bucket list.
        QTest::newRow("unknown bucket is top-level")
            << QJsonArray{itemJson("x", "codex", "1", "needsYou")} << QStringList{"engines=", "top=1"};
        // codex has accounts 1 and 2, and account 2 comes only from the folded item d, so folded
        // items count toward multiAccountEngines. claude has one account and is left out. d joins
        // lane review but not bucket later.
        QTest::newRow("two accounts of one engine, folded counted")
            << QJsonArray{itemJson("a", "codex", "1", "needs_you", "review"),
                          itemJson("b", "codex", "1", "running"), itemJson("c", "claude", "7", "running"),
                          itemJson("d", "codex", "2", "later", "review", "a")}
            << QStringList{"lane:review=a,d", "bucket:needs_you=a", "bucket:running=b,c",
                           "parent:a=d",      "engines=codex",      "top=1"};
        // Two items from the same account of one engine do not make that engine multi-account.
        QTest::newRow("one account twice")
            << QJsonArray{itemJson("a", "codex", "1", "needs_you"), itemJson("b", "codex", "1", "needs_you")}
            << QStringList{"bucket:needs_you=a,b", "engines=", "top=1"};
    }
    void index()
    {
        QFETCH(QJsonArray, items);
        QFETCH(QStringList, expected);
        // Each index map is flattened into tagged strings and both lists are sorted. The check
        // therefore ignores map iteration order but still checks the order of ids inside each
        // group.
        const FocusInboxIndex index(decodeJson<FocusInbox>(reply(items)));
        QStringList seen;
        for (auto it = index.byLane.cbegin(); it != index.byLane.cend(); ++it)
            seen.append(QStringLiteral("lane:%1=%2").arg(it.key(), ids(it.value()).join(u',')));
        for (auto it = index.byBucket.cbegin(); it != index.byBucket.cend(); ++it)
            seen.append(QStringLiteral("bucket:%1=%2")
                            .arg(focusbucket::rawValue(it.key()), ids(it.value()).join(u',')));
        for (auto it = index.foldedByParent.cbegin(); it != index.foldedByParent.cend(); ++it)
            seen.append(QStringLiteral("parent:%1=%2").arg(it.key(), ids(it.value()).join(u',')));
        QStringList engines(index.multiAccountEngines.cbegin(), index.multiAccountEngines.cend());
        engines.sort();
        seen.append(QStringLiteral("engines=") + engines.join(u','));
        // The bool is printed as 0 or 1 through the integer overload of QString::number.
        seen.append(QStringLiteral("top=") + QString::number(index.hasTopLevelItems));
        seen.sort();
        expected.sort();
        QCOMPARE(seen, expected);
    }

    void desk()
    {
        // A desk with six empty sections is present, yet it equals a default-constructed
        // InboxDesk.
        const FocusInbox empty = decodeJson<FocusInbox>(reply({}, {{QStringLiteral("desk"), emptyDesk()}}));
        QVERIFY(empty.desk);
        QVERIFY(empty.desk->allItems().isEmpty());
        QCOMPARE(*empty.desk, InboxDesk());

        QJsonObject desk = emptyDesk();
        desk.insert(QStringLiteral("settled"), QJsonArray{itemJson("s", "codex", "1", "closed")});
        desk.insert(QStringLiteral("act"), QJsonArray{itemJson("a", "codex", "1", "needs_you"),
                                                      itemJson("s", "codex", "1", "closed")});
        desk.insert(QStringLiteral("running"), QJsonArray{itemJson("r", "codex", "1", "running")});
        const FocusInbox focus = decodeJson<FocusInbox>(reply({}, {{QStringLiteral("desk"), desk}}));
        // act items come before running and running before settled, and duplicates are kept: s
        // sits in both act and settled, so it is listed twice.
        QCOMPARE(ids(focus.desk->allItems()), (QStringList{"a", "s", "r", "s"}));
    }

    void actionResult()
    {
        // A default result has ok false, so it does not succeed, while existsKnown defaults to
        // true.
        QVERIFY(!FocusActionResult().succeeded());
        QVERIFY(FocusActionResult().existsKnown);
        // succeeded needs ok to be true and conflict to be false.
        QVERIFY(!(FocusActionResult{.ok = true, .conflict = true}.succeeded()));
        QVERIFY(FocusActionResult{.ok = true}.succeeded());
        QVERIFY(!FocusActionResult{.ok = false}.succeeded());

        // The first object lacks conflict and existsKnown. The second lacks ok and carries undoRev
        // as a string. Both must throw.
        QVERIFY_THROWS_EXCEPTION(DecodingError, decodeJson<FocusActionResult>(R"({"ok": true})"));
        QVERIFY_THROWS_EXCEPTION(
            DecodingError,
            decodeJson<FocusActionResult>(R"({"conflict": false, "existsKnown": true, "undoRev": "3"})"));
        // With every key given, a null exists decodes as absent, and existsKnown false overrides
        // its true default.
        const FocusActionResult decoded = decodeJson<FocusActionResult>(
            R"({"ok": true, "conflict": false, "existsKnown": false, "undoRev": 4, "exists": null})");
        QVERIFY(decoded.succeeded());
        QCOMPARE(decoded.undoRev, std::optional<qint64>(4));
        QVERIFY(!decoded.exists);
        QVERIFY(!decoded.existsKnown);
    }
};

} // namespace testfocusinbox

QTEST_GUILESS_MAIN(testfocusinbox::TestFocusInbox)
#include "TestFocusInbox.moc"
