// How the sidebar orders, buckets and sections conversations, and the custom
// positions of a drag.
#include "TestEnvironment.h"
#include "library/SidebarArrangement.h"
#include "model/UnionFocus.h"

#include <QtTest>

namespace {
// Builds a conversation with only the fields these tests sort on; an empty title falls back to the
// id, so name sorting without titles sorts by id.
Conversation c(const QString &id, std::optional<QString> updated, const QString &title = QString(),
               std::optional<QString> parent = std::nullopt)
{
    Conversation conversation;
    conversation.id = id;
    conversation.title = title.isEmpty() ? id : title;
    conversation.updatedAt = std::move(updated);
    conversation.parentId = std::move(parent);
    return conversation;
}

// Returns the ids in list order, so each QCOMPARE against a QStringList checks the order as well
// as the membership.
QStringList ids(const QList<Conversation> &list)
{
    QStringList out;
    for (const Conversation &conversation : list)
        out.append(conversation.id);
    return out;
}

// Parses ISO text that carries no offset, so the result is a local time and the bucket rows built
// from it have local midnights as day boundaries.
QDateTime local(const QString &text)
{
    return QDateTime::fromString(text, Qt::ISODate);
}
} // namespace

class TestSidebarArrangement : public QObject
{
    Q_OBJECT

private slots:
    void defaultsAndRawValues()
    {
        SidebarArrangement arrangement;
        // A freshly made arrangement reports isDefault, and it still does after markFilter is set,
        // so the mark filter is not among the fields isDefault checks.
        QVERIFY(arrangement.isDefault());
        arrangement.markFilter = SessionMark::red;
        QVERIFY(arrangement.isDefault());
        // Raw values are matched exactly: "custom" maps to SidebarSort::custom while "Custom"
        // gives nullopt, so any stored raw value must keep its case.
        QCOMPARE(sidebarsort::fromRawValue(QStringLiteral("custom")), std::optional<SidebarSort>(SidebarSort::custom));
        QCOMPARE(sidebarsort::fromRawValue(QStringLiteral("Custom")), std::nullopt);
        QCOMPARE(inboxlane::fromRawValue(QStringLiteral("review")), std::optional<InboxLane>(InboxLane::review));
    }

    // The default arrangement is by time, newest first. "a" and "b" share one updatedAt and come
    // out "a" then "b", and "z", with no updatedAt, comes last; switching to ascending reverses
    // the whole list, the tie and the missing time included.
    void orderByTimeAndName()
    {
        const QList<Conversation> list{c("b", "2026-03-01T10:00:00Z"), c("a", "2026-03-01T10:00:00Z"),
                                       c("z", std::nullopt), c("n", "2026-03-05T10:00:00Z")};
        SidebarArrangement arrangement;
        QCOMPARE(ids(arrangement.ordered(list, {})), (QStringList{"n", "a", "b", "z"}));
        arrangement.direction = SidebarDirection::ascending;
        QCOMPARE(ids(arrangement.ordered(list, {})), (QStringList{"z", "b", "a", "n"}));
        arrangement.sort = SidebarSort::name;
        // Name sorting ignores case and reads digit runs as numbers: ascending gives "Alpha",
        // "task 9", "Task 10" (ids 3, 2, 1), since 9 sorts before 10; descending returns exactly
        // the reverse.
        const QList<Conversation> named{c("1", "t", "Task 10"), c("2", "t", "task 9"), c("3", "t", "Alpha")};
        QCOMPARE(ids(arrangement.ordered(named, {})), (QStringList{"3", "2", "1"}));
        arrangement.direction = SidebarDirection::descending;
        QCOMPARE(ids(arrangement.ordered(named, {})), (QStringList{"1", "2", "3"}));
    }

    // In custom order a stored position leads and the direction changes nothing: "stored" is first
    // under both directions, and the two rows without a stored position follow newest first,
    // "late" before "early".
    void customOrderIgnoresTheDirection()
    {
        Conversation early = c("early", "2026-01-01T00:00:00Z");
        early.startedAt = QStringLiteral("2026-01-01T00:00:00Z");
        Conversation late = c("late", "2026-02-01T00:00:00Z");
        late.startedAt = QStringLiteral("2026-02-01T00:00:00Z");
        const Conversation stored = c("stored", "2025-01-01T00:00:00Z");
        SidebarArrangement arrangement{SidebarGrouping::none, SidebarSort::custom, SidebarDirection::ascending, {}};
        // "stored" has the oldest timestamps of the three, so it reaches the front only through
        // this very low stored position.
        const QHash<QString, double> order{{QStringLiteral("stored"), -1e18}};
        QCOMPARE(ids(arrangement.ordered({early, stored, late}, order)), (QStringList{"stored", "late", "early"}));
        arrangement.direction = SidebarDirection::descending;
        QCOMPARE(ids(arrangement.ordered({early, stored, late}, order)), (QStringList{"stored", "late", "early"}));
    }

    // "now" is noon on the 10th, and the boundaries are counted from that day's midnight. A date
    // three days ahead still counts as today, and midnight itself is today. Midnight of the 9th is
    // yesterday, and one second earlier drops to week. 30 days before midnight is still month, and
    // 31 days is earlier.
    void dateBuckets_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<int>("bucket");
        const QDateTime now = local(QStringLiteral("2026-03-10T12:00:00"));
        const QDateTime start = local(QStringLiteral("2026-03-10T00:00:00"));
        QTest::newRow("future") << now.addDays(3) << int(SidebarArrangement::DateBucket::today);
        QTest::newRow("start of today") << start << int(SidebarArrangement::DateBucket::today);
        QTest::newRow("start of yesterday") << start.addDays(-1) << int(SidebarArrangement::DateBucket::yesterday);
        QTest::newRow("a second before") << start.addDays(-1).addSecs(-1) << int(SidebarArrangement::DateBucket::week);
        QTest::newRow("30 days before") << start.addDays(-30) << int(SidebarArrangement::DateBucket::month);
        QTest::newRow("older") << start.addDays(-31) << int(SidebarArrangement::DateBucket::earlier);
    }

    void dateBuckets()
    {
        QFETCH(QDateTime, date);
        // QTEST compares against the "bucket" column of the current row; a conversation with no
        // date lands in earlier whatever "now" is.
        QTEST(int(SidebarArrangement::bucketOf(date, local(QStringLiteral("2026-03-10T12:00:00")))), "bucket");
        QCOMPARE(SidebarArrangement::bucketOf(std::nullopt, QDateTime::currentDateTime()),
                 SidebarArrangement::DateBucket::earlier);
    }

    // "p" was updated today, and "m", although 60 days old, is its member, so it follows "p"
    // inside the date-today section instead of landing in an older bucket. "orphan" names a parent
    // that is not in the list, so it keeps its own old bucket as a second section.
    void sectionsKeepMembersUnderTheirParent()
    {
        TestEnvironment environment;
        const QDateTime now = QDateTime::currentDateTime();
        const QString today = now.toUTC().toString(Qt::ISODate);
        const QString old = now.addDays(-60).toUTC().toString(Qt::ISODate);
        const QList<Conversation> list{c("p", today), c("m", old, QString(), QStringLiteral("p")),
                                       c("orphan", old, QString(), QStringLiteral("gone"))};
        SidebarArrangement arrangement;
        const auto sections = arrangement.sections(list, {}, {}, {}, now, {});
        QCOMPARE(sections.size(), 2);
        QCOMPARE(sections[0].id, QStringLiteral("date-today"));
        QCOMPARE(ids(sections[0].rows), (QStringList{"p", "m"}));
        QCOMPARE(ids(sections[1].rows), QStringList{"orphan"});
        // Grouped by mark with no marks set, all three rows fall into the single "mark-none"
        // section.
        arrangement.grouping = SidebarGrouping::mark;
        const auto marked = arrangement.sections(list, {}, {}, {}, now, {});
        QCOMPARE(marked.size(), 1);
        QCOMPARE(marked[0].id, QStringLiteral("mark-none"));
        arrangement.grouping = SidebarGrouping::none;
        // With no grouping, an empty list yields no section at all, not one empty section.
        QVERIFY(arrangement.sections({}, {}, {}, {}, now, {}).isEmpty());
    }

    // "r" has a focus item for account a1 in lane "review" and gets InboxLane::review. "w" has no
    // focus item, but its entry in the last map reads "approval", and it lands in waiting.
    void lanesPreferWaiting()
    {
        UnionFocus focus;
        UnionFocusItem item;
        item.accountId = QStringLiteral("a1");
        item.session.id = QStringLiteral("r");
        item.lane = QStringLiteral("review");
        focus.items = {item};
        const auto lanes = SidebarArrangement::lanes(focus, QStringLiteral("a1"), {QStringLiteral("r"), QStringLiteral("w")},
                                                     {{QStringLiteral("w"), QStringLiteral("approval")}});
        QCOMPARE(lanes.value(QStringLiteral("r")), InboxLane::review);
        QCOMPARE(lanes.value(QStringLiteral("w")), InboxLane::waiting);
        // Without an account, the focus item for "r" is not used and "r" gets no lane.
        QVERIFY(!SidebarArrangement::lanes(focus, std::nullopt, {}, {}).contains(QStringLiteral("r")));
    }

    // The results fit placing the first id just before the second, among a, b, x, y at 10, 20, 30,
    // 30. "b" before "a": nothing precedes "a", so the result is 60000 below it, 10 - 60000. "x"
    // before "b": halfway between "a" at 10 and "b" at 20 gives 15. "a" before "y": the row ahead
    // of "y" is "x" at the same 30, which leaves no room, so the result is nullopt.
    void dropPositions()
    {
        const QList<Conversation> list{c("a", "t"), c("b", "t"), c("x", "t"), c("y", "t")};
        const QHash<QString, double> order{{"a", 10}, {"b", 20}, {"x", 30}, {"y", 30}};
        QCOMPARE(SidebarArrangement::position("b", "a", list, order), std::optional<double>(10 - 60000));
        QCOMPARE(SidebarArrangement::position("x", "b", list, order), std::optional<double>(15));
        QCOMPARE(SidebarArrangement::position("a", "y", list, order), std::nullopt); // equal neighbours
        // Dropping a row on itself or on an id that is not in the list also gives nullopt.
        QCOMPARE(SidebarArrangement::position("a", "a", list, order), std::nullopt);
        QCOMPARE(SidebarArrangement::position("a", "nobody", list, order), std::nullopt);
        // Positions are written with exactly four decimals, negatives included.
        QCOMPARE(SidebarArrangement::positionString(-1.5), QStringLiteral("-1.5000"));
        QCOMPARE(SidebarArrangement::positionString(15), QStringLiteral("15.0000"));
    }
};

QTEST_GUILESS_MAIN(TestSidebarArrangement)
#include "TestSidebarArrangement.moc"
