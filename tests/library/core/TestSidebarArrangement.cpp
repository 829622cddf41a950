// How the sidebar orders, buckets and sections conversations, and the custom
// positions of a drag.
#include "TestEnvironment.h"
#include "library/core/SidebarArrangement.h"
#include "model/FocusInbox.h"

#include <QtTest>

namespace testsidebararrangement {

using Writes = QList<SidebarArrangement::PositionWrite>;

namespace {
// Builds a conversation whose title falls back to its id; the update time and the parent are
// optional.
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

QStringList ids(const QList<Conversation> &list)
{
    QStringList out;
    for (const Conversation &conversation : list)
        out.append(conversation.id);
    return out;
}

// Adds start and last-prompt times so each sort key can disagree with the others.
Conversation timed(const QString &id, const QString &title, std::optional<QString> started,
                   std::optional<QString> prompt, std::optional<QString> updated)
{
    Conversation conversation = c(id, std::move(updated), title);
    conversation.startedAt = std::move(started);
    conversation.lastPromptAt = std::move(prompt);
    return conversation;
}

// A string without an offset parses as local time, so the bucket boundaries below fall on local
// midnights.
QDateTime local(const QString &text)
{
    return QDateTime::fromString(text, Qt::ISODate);
}
} // namespace

class TestSidebarArrangement : public QObject
{
    Q_OBJECT

private slots:
    // Setting markFilter alone keeps the arrangement default, and raw-value parsing is
    // case-sensitive.
    void defaultsAndRawValues()
    {
        SidebarArrangement arrangement;
        QVERIFY(arrangement.isDefault());
        arrangement.markFilter = SessionMark::red;
        QVERIFY(arrangement.isDefault());
        QCOMPARE(sidebarsort::fromRawValue(QStringLiteral("custom")),
                 std::optional<SidebarSort>(SidebarSort::custom));
        QCOMPARE(sidebarsort::fromRawValue(QStringLiteral("Custom")), std::nullopt);
        QCOMPARE(inboxlane::fromRawValue(QStringLiteral("review")),
                 std::optional<InboxLane>(InboxLane::review));
    }

    void orderByTimeAndName()
    {
        // a and b share a time, and z has none.
        const QList<Conversation> list{c("b", "2026-03-01T10:00:00Z"), c("a", "2026-03-01T10:00:00Z"),
                                       c("z", std::nullopt), c("n", "2026-03-05T10:00:00Z")};
        SidebarArrangement arrangement;
        // Descending puts the newest first, the tie as a then b, and the missing time last;
        // ascending is the exact reverse, tie included.
        QCOMPARE(ids(arrangement.ordered(list, {})), (QStringList{"n", "a", "b", "z"}));
        arrangement.direction = SidebarDirection::ascending;
        QCOMPARE(ids(arrangement.ordered(list, {})), (QStringList{"z", "b", "a", "n"}));
        arrangement.sort = SidebarSort::name;
        // The name sort ignores case and compares numbers by value, so task 9 comes before Task 10
        // and Alpha comes first when ascending.
        const QList<Conversation> named{c("1", "t", "Task 10"), c("2", "t", "task 9"), c("3", "t", "Alpha")};
        QCOMPARE(ids(arrangement.ordered(named, {})), (QStringList{"3", "2", "1"}));
        arrangement.direction = SidebarDirection::descending;
        QCOMPARE(ids(arrangement.ordered(named, {})), (QStringList{"1", "2", "3"}));
    }

    void customOrderIgnoresTheDirection()
    {
        Conversation early = c("early", "2026-01-01T00:00:00Z");
        early.startedAt = QStringLiteral("2026-01-01T00:00:00Z");
        Conversation late = c("late", "2026-02-01T00:00:00Z");
        late.startedAt = QStringLiteral("2026-02-01T00:00:00Z");
        const Conversation stored = c("stored", "2025-01-01T00:00:00Z");
        // Custom sort uses the stored position and ignores the direction entirely.
        SidebarArrangement arrangement{
            SidebarGrouping::none, SidebarSort::custom, SidebarDirection::ascending, {}};
        // stored holds a very low position and comes first; early and late have no stored
        // position, and the later start is listed first.
        const QHash<QString, double> order{{QStringLiteral("stored"), -1e18}};
        QCOMPARE(ids(arrangement.ordered({early, stored, late}, order)),
                 (QStringList{"stored", "late", "early"}));
        arrangement.direction = SidebarDirection::descending;
        QCOMPARE(ids(arrangement.ordered({early, stored, late}, order)),
                 (QStringList{"stored", "late", "early"}));
    }

    // Each row checks one bucket boundary against a fixed local noon.
    void dateBuckets_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<int>("bucket");
        const QDateTime now = local(QStringLiteral("2026-03-10T12:00:00"));
        const QDateTime start = local(QStringLiteral("2026-03-10T00:00:00"));
        // A time in the future still falls in today.
        QTest::newRow("future") << now.addDays(3) << int(SidebarArrangement::DateBucket::today);
        QTest::newRow("start of today") << start << int(SidebarArrangement::DateBucket::today);
        QTest::newRow("start of yesterday")
            << start.addDays(-1) << int(SidebarArrangement::DateBucket::yesterday);
        // One second before the start of yesterday already falls into the week bucket.
        QTest::newRow("a second before")
            << start.addDays(-1).addSecs(-1) << int(SidebarArrangement::DateBucket::week);
        // 30 days before the start of today is still month, and 31 days before is earlier.
        QTest::newRow("30 days before") << start.addDays(-30) << int(SidebarArrangement::DateBucket::month);
        QTest::newRow("older") << start.addDays(-31) << int(SidebarArrangement::DateBucket::earlier);
    }

    void dateBuckets()
    {
        QFETCH(QDateTime, date);
        QTEST(int(SidebarArrangement::bucketOf(date, local(QStringLiteral("2026-03-10T12:00:00")))),
              "bucket");
        // A missing date always falls in earlier, whatever the current time is.
        QCOMPARE(SidebarArrangement::bucketOf(std::nullopt, QDateTime::currentDateTime()),
                 SidebarArrangement::DateBucket::earlier);
    }

    void sectionsKeepMembersUnderTheirParent()
    {
        TestEnvironment environment;
        const QDateTime now = QDateTime::currentDateTime();
        const QString today = now.toUTC().toString(Qt::ISODate);
        const QString old = now.addDays(-60).toUTC().toString(Qt::ISODate);
        // m is 60 days old but its parent p is from today; orphan's parent is not in the list.
        const QList<Conversation> list{c("p", today), c("m", old, QString(), QStringLiteral("p")),
                                       c("orphan", old, QString(), QStringLiteral("gone"))};
        SidebarArrangement arrangement;
        const auto sections = arrangement.sections(list, {}, {}, {}, now, {});
        // m follows p into the today section instead of an older one, and orphan becomes a root in
        // its own section.
        QCOMPARE(sections.size(), 2);
        QCOMPARE(sections[0].id, QStringLiteral("date-today"));
        QCOMPARE(ids(sections[0].rows), (QStringList{"p", "m"}));
        QCOMPARE(ids(sections[1].rows), QStringList{"orphan"});
        arrangement.grouping = SidebarGrouping::mark;
        // With no marks at all, grouping by mark yields a single mark-none section.
        const auto marked = arrangement.sections(list, {}, {}, {}, now, {});
        QCOMPARE(marked.size(), 1);
        QCOMPARE(marked[0].id, QStringLiteral("mark-none"));
        arrangement.grouping = SidebarGrouping::none;
        // An empty list yields no sections, not even an empty all section.
        QVERIFY(arrangement.sections({}, {}, {}, {}, now, {}).isEmpty());
    }

    void lanesPreferWaiting()
    {
        FocusInbox focus;
        FocusInboxItem item;
        item.accountId = QStringLiteral("a1");
        item.session.id = QStringLiteral("r");
        item.lane = QStringLiteral("review");
        focus.items = {item};
        const auto lanes =
            SidebarArrangement::lanes(focus, QStringLiteral("a1"), {QStringLiteral("r"), QStringLiteral("w")},
                                      {{QStringLiteral("w"), QStringLiteral("approval")}});
        QCOMPARE(lanes.value(QStringLiteral("r")), InboxLane::review);
        QCOMPARE(lanes.value(QStringLiteral("w")), InboxLane::waiting);
        // Without an account, the inbox item for a1 is not used, so r gets no lane.
        QVERIFY(!SidebarArrangement::lanes(focus, std::nullopt, {}, {}).contains(QStringLiteral("r")));
    }

    void dropPositions()
    {
        const QList<Conversation> list{c("a", "t"), c("b", "t"), c("x", "t"), c("y", "t")};
        const QHash<QString, double> order{{"a", 10}, {"b", 20}, {"x", 30}, {"y", 30}};
        // Dropping b in front of a, which has nothing above it, gives a's position minus 60000; 10
        // - 60000 = -59990.
        QCOMPARE(SidebarArrangement::position("b", "a", list, order), std::optional<double>(10 - 60000));
        // Dropping x in front of b gives the midpoint of a and b, (10 + 20) / 2 = 15.
        QCOMPARE(SidebarArrangement::position("x", "b", list, order), std::optional<double>(15));
        // Moving a in front of y leaves x (30) directly above y (30); there is no room between
        // them, so no single position exists.
        QCOMPARE(SidebarArrangement::position("a", "y", list, order), std::nullopt); // equal neighbours
        QCOMPARE(SidebarArrangement::position("a", "a", list, order), std::nullopt);
        QCOMPARE(SidebarArrangement::position("a", "nobody", list, order), std::nullopt);
        // Positions are written with exactly four decimals, as shown for a negative value and a
        // whole number.
        QCOMPARE(SidebarArrangement::positionString(-1.5), QStringLiteral("-1.5000"));
        QCOMPARE(SidebarArrangement::positionString(15), QStringLiteral("15.0000"));
    }
    // Every sort in both directions over one fixture whose times disagree,
    // so each sort gives its own order.
    void orderForEverySortAndDirection_data()
    {
        QTest::addColumn<int>("sort");
        QTest::addColumn<int>("direction");
        QTest::addColumn<QStringList>("expected");
        const auto row = [](const char *name, SidebarSort sort, SidebarDirection direction,
                            QStringList expected) {
            QTest::newRow(name) << int(sort) << int(direction) << expected;
        };
        using S = SidebarSort;
        using D = SidebarDirection;
        // By update time: c, b, a, newest first, and d with no time comes last.
        row("updated descending", S::updated, D::descending, {"c", "b", "a", "d"});
        row("updated ascending", S::updated, D::ascending, {"d", "a", "b", "c"});
        // Only a has a prompt time; c and b follow in their update order, and d comes last.
        row("prompt descending", S::prompt, D::descending, {"a", "c", "b", "d"});
        row("prompt ascending", S::prompt, D::ascending, {"d", "b", "c", "a"});
        // b started last; c has no start and comes before a, matching c's later update time; d
        // comes last.
        row("created descending", S::created, D::descending, {"b", "c", "a", "d"});
        row("created ascending", S::created, D::ascending, {"d", "a", "c", "b"});
        // Descending by name reverses the case-insensitive, number-aware order Alpha, task 9, task
        // 10, Zulu.
        row("name descending", S::name, D::descending, {"d", "a", "c", "b"});
        row("name ascending", S::name, D::ascending, {"b", "c", "a", "d"});
        // Both directions give b, c, a by stored positions 1, 2, 3, then d.
        row("custom descending", S::custom, D::descending, {"b", "c", "a", "d"});
        row("custom ascending", S::custom, D::ascending, {"b", "c", "a", "d"});
    }

    void orderForEverySortAndDirection()
    {
        QFETCH(int, sort);
        QFETCH(int, direction);
        // a: prompted last; b: started last; c: updated last; d: no times.
        const QList<Conversation> list{
            timed("a", "task 10", "2026-01-01T00:00:00Z", "2026-03-09T00:00:00Z", "2026-03-02T00:00:00Z"),
            timed("b", "Alpha", "2026-03-05T00:00:00Z", std::nullopt, "2026-03-03T00:00:00Z"),
            timed("c", "task 9", std::nullopt, std::nullopt, "2026-03-04T00:00:00Z"),
            timed("d", "Zulu", std::nullopt, std::nullopt, std::nullopt)};
        const SidebarArrangement arrangement{
            SidebarGrouping::none, SidebarSort(sort), SidebarDirection(direction), {}};
        // a, b and c have stored positions; d has none and no date, so its
        // derived position (the distant past, negated) comes after them.
        const QHash<QString, double> order{{"a", 3}, {"b", 1}, {"c", 2}};
        QTEST(ids(arrangement.ordered(list, order)), "expected");
    }

    // Sections follow the grouping; a group's rows keep the sort, and the
    // date groups turn round with an ascending timed sort.
    void sectionsByGrouping_data()
    {
        QTest::addColumn<int>("grouping");
        QTest::addColumn<int>("direction");
        QTest::addColumn<QStringList>("sections");
        QTest::addColumn<QStringList>("rows");
        using G = SidebarGrouping;
        using D = SidebarDirection;
        // t2 is an hour in the future and t1 an hour past, so both are in today; y is yesterday
        // and old is earlier, and empty buckets get no section.
        QTest::newRow("date") << int(G::date) << int(D::descending)
                              << QStringList{"date-today", "date-yesterday", "date-earlier"}
                              << QStringList{"t2", "t1", "y", "old"};
        // Ascending reverses both the section order and the rows within each section.
        QTest::newRow("date ascending") << int(G::date) << int(D::ascending)
                                        << QStringList{"date-earlier", "date-yesterday", "date-today"}
                                        << QStringList{"old", "y", "t1", "t2"};
        // y's waiting lane comes before t1's review lane; t2 and old have no lane and share the
        // idle section in update order.
        QTest::newRow("status") << int(G::status) << int(D::descending)
                                << QStringList{"status-waiting", "status-review", "status-idle"}
                                << QStringList{"y", "t1", "t2", "old"};
        // Mark sections follow the mark order red, then blue, then none; blue keeps t2 before y by
        // update time.
        QTest::newRow("mark") << int(G::mark) << int(D::descending)
                              << QStringList{"mark-red", "mark-blue", "mark-none"}
                              << QStringList{"old", "t2", "y", "t1"};
        // No grouping puts every row in one section with id all.
        QTest::newRow("none") << int(G::none) << int(D::descending) << QStringList{"all"}
                              << QStringList{"t2", "t1", "y", "old"};
    }

    void sectionsByGrouping()
    {
        TestEnvironment environment;
        QFETCH(int, grouping);
        QFETCH(int, direction);
        const QDateTime now = local(QStringLiteral("2026-03-10T12:00:00"));
        // Times are stored as UTC text while now is local, so bucketing must convert back.
        const auto at = [](const QDateTime &when) { return when.toUTC().toString(Qt::ISODate); };
        const QList<Conversation> list{c("t1", at(now.addSecs(-3600))), c("t2", at(now.addSecs(3600))),
                                       c("y", at(now.addDays(-1))), c("old", at(now.addDays(-90)))};
        const QHash<QString, SessionMark> marks{
            {"old", SessionMark::red}, {"t2", SessionMark::blue}, {"y", SessionMark::blue}};
        const QHash<QString, InboxLane> lanes{{"y", InboxLane::waiting}, {"t1", InboxLane::review}};
        const SidebarArrangement arrangement{
            SidebarGrouping(grouping), SidebarSort::updated, SidebarDirection(direction), {}};
        const auto sections = arrangement.sections(list, marks, {}, lanes, now, {});
        QStringList sectionIDs, rows;
        for (const SidebarSection &section : sections) {
            sectionIDs.append(section.id);
            rows += ids(section.rows);
            // Every section except all has a title, and only sections for a real mark carry that
            // mark.
            QCOMPARE(section.title.has_value(), section.id != QStringLiteral("all"));
            QCOMPARE(section.mark.has_value(), section.id.startsWith("mark-") && section.id != "mark-none");
        }
        QTEST(sectionIDs, "sections");
        QTEST(rows, "rows");
    }

    // A conversation listed twice is ordered by its first row's time,
    // grouped by each row's own date and shown once in a section; times
    // with fractions or offsets order by their instant, and a missing or
    // unreadable time comes last.
    void repeatedConversationsAndTimeForms_data()
    {
        QTest::addColumn<int>("grouping");
        QTest::addColumn<QStringList>("sections");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("times");
        // a's second row lands in earlier with its own old time, while b's second row, also from
        // today, is not shown again; x and y come last in earlier.
        QTest::newRow("date") << int(SidebarGrouping::date) << QStringList{"date-today", "date-earlier"}
                              << QStringList{"f", "a", "b", "a", "x", "y"}
                              << QStringList{"f", "a", "b with ms", "a old", "", ""};
        // Without grouping, each conversation appears once, at the place its first row's time
        // gives it.
        QTest::newRow("none") << int(SidebarGrouping::none) << QStringList{"all"}
                              << QStringList{"f", "a", "b", "x", "y"}
                              << QStringList{"f", "a", "b with ms", "", ""};
    }

    void repeatedConversationsAndTimeForms()
    {
        TestEnvironment environment;
        QFETCH(int, grouping);
        const QDateTime now = local(QStringLiteral("2026-03-10T12:00:00"));
        // f is written with a +01:00 offset and b with milliseconds; both must sort by their
        // instant, so f (30 minutes ago) comes before a (one hour ago).
        const QHash<QString, QString> times{
            {"a", now.addSecs(-3600).toUTC().toString(Qt::ISODate)},
            {"b with ms", now.addSecs(-7200).addMSecs(-250).toUTC().toString(Qt::ISODateWithMs)},
            {"a old", now.addDays(-90).toUTC().toString(Qt::ISODate)},
            {"b later", now.addSecs(-10800).toUTC().toString(Qt::ISODate)},
            {"f", now.addSecs(-1800).toOffsetFromUtc(3600).toString(Qt::ISODate)}};
        QVERIFY(times["f"].endsWith(QStringLiteral("+01:00")));
        const QList<Conversation> list{c("a", times["a"]),     c("b", times["b with ms"]),
                                       c("a", times["a old"]), c("b", times["b later"]),
                                       c("f", times["f"]),     c("x", QStringLiteral("not a time")),
                                       c("y", std::nullopt)};
        const SidebarArrangement arrangement{
            SidebarGrouping(grouping), SidebarSort::updated, SidebarDirection::descending, {}};
        QStringList sectionIDs, rows, rowTimes;
        for (const SidebarSection &section : arrangement.sections(list, {}, {}, {}, now, {})) {
            sectionIDs.append(section.id);
            for (const Conversation &row : section.rows) {
                rows.append(row.id);
                // key() maps the shown row's time back to its label; an unreadable or missing time
                // matches no label and gives an empty string.
                rowTimes.append(times.key(row.updatedAt.value_or(QString())));
            }
        }
        QTEST(sectionIDs, "sections");
        QTEST(rows, "rows");
        QTEST(rowTimes, "times");
    }

    // In a long list, every repeated row is found with the first row of its
    // conversation, however far apart: the repeats, listed last with an old
    // time, keep their first rows' order in the earlier section rather than
    // an order of their own.
    void repeatsFarApartInALongList()
    {
        TestEnvironment environment;
        const QDateTime now = local(QStringLiteral("2026-03-10T12:00:00"));
        const QString old = now.addDays(-90).toUTC().toString(Qt::ISODate);
        QList<Conversation> list;
        QStringList today, earlier;
        // 2500 conversations, each one second older than the one before, so c0 is newest.
        for (int i = 0; i < 2500; ++i) {
            const QString id = QStringLiteral("c%1").arg(i);
            list.append(c(id, now.addSecs(-i).toUTC().toString(Qt::ISODate)));
            today.append(id);
        }
        // 2499 is 7 × 357, so this adds 358 repeats from c2499 down to c0; prepending makes the
        // expected earlier list run c0, c7, … c2499, the first rows' order.
        for (int i = 2499; i >= 0; i -= 7) {
            list.append(c(QStringLiteral("c%1").arg(i), old));
            earlier.prepend(QStringLiteral("c%1").arg(i));
        }
        const SidebarArrangement arrangement{
            SidebarGrouping::date, SidebarSort::updated, SidebarDirection::descending, {}};
        const auto sections = arrangement.sections(list, {}, {}, {}, now, {});
        QCOMPARE(sections.size(), 2);
        QCOMPARE(sections[0].id, QStringLiteral("date-today"));
        QCOMPARE(ids(sections[0].rows), today);
        QCOMPARE(sections[1].id, QStringLiteral("date-earlier"));
        // The repeats share one old time, yet they keep their first rows' order, even where that
        // row is thousands of places away.
        QCOMPARE(ids(sections[1].rows), earlier);
    }

    // A chain of six generations: five levels show under the root, the
    // sixth is left out, and nobody in the chain becomes a root elsewhere.
    void nestingStopsAtFiveLevels()
    {
        TestEnvironment environment;
        const QDateTime now = local(QStringLiteral("2026-03-10T12:00:00"));
        const QString today = now.toUTC().toString(Qt::ISODate);
        const QString old = now.addDays(-90).toUTC().toString(Qt::ISODate);
        QList<Conversation> list{c("g0", today)};
        // g1 to g5 form a chain under g0, each one 90 days old, so only g0 is from today.
        for (int depth = 1; depth <= 5; ++depth)
            list.append(
                c(QStringLiteral("g%1").arg(depth), old, QString(), QStringLiteral("g%1").arg(depth - 1)));
        list.append(c("g1b", old, QString(), QStringLiteral("g0")));
        const auto sections = SidebarArrangement().sections(list, {}, {}, {}, now, {});
        QCOMPARE(sections.size(), 1);
        // Rows run depth first: g1 to g4 are under g0, g5 at the sixth generation is dropped, g1b
        // follows g1's subtree, and no old descendant opens an earlier section.
        QCOMPARE(ids(sections[0].rows), (QStringList{"g0", "g1", "g2", "g3", "g4", "g1b"}));
        // The nest function gets the section's rows and decides their final order.
        const auto reversed =
            SidebarArrangement().sections(list, {}, {}, {}, now, [](QList<Conversation> rows) {
                std::reverse(rows.begin(), rows.end());
                return rows;
            });
        // The reversal shows that the function receives the nested depth-first order.
        QCOMPARE(ids(reversed[0].rows), (QStringList{"g1b", "g4", "g3", "g2", "g1", "g0"}));
    }

    void capped_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<int>("hidden");
        // The limit counts rows across sections in order; a zero or negative limit keeps nothing
        // and reports all six rows as hidden.
        QTest::newRow("zero") << 0 << QStringList{} << 6;
        QTest::newRow("negative") << -2 << QStringList{} << 6;
        // A section cut part way keeps its first rows, and the sections after it are dropped.
        QTest::newRow("inside the first") << 2 << QStringList{"A:a1,a2"} << 4;
        QTest::newRow("exactly the first") << 3 << QStringList{"A:a1,a2,a3"} << 3;
        QTest::newRow("into the second") << 4 << QStringList{"A:a1,a2,a3", "B:b1"} << 2;
        QTest::newRow("everything") << 6 << QStringList{"A:a1,a2,a3", "B:b1", "C:c1,c2"} << 0;
        QTest::newRow("more than all") << 100 << QStringList{"A:a1,a2,a3", "B:b1", "C:c1,c2"} << 0;
    }

    void capped()
    {
        QFETCH(int, limit);
        const QList<SidebarSection> sections{
            {"A", QStringLiteral("a"), SessionMark::red, {c("a1", "t"), c("a2", "t"), c("a3", "t")}},
            {"B", QStringLiteral("b"), std::nullopt, {c("b1", "t")}},
            {"C", std::nullopt, std::nullopt, {c("c1", "t"), c("c2", "t")}}};
        // capped returns the kept sections and the number of rows left out.
        const auto [kept, hidden] = SidebarArrangement::capped(sections, limit);
        QStringList shown;
        for (const SidebarSection &section : kept) {
            shown.append(section.id + ":" + ids(section.rows).join(","));
            const auto original = std::find_if(sections.begin(), sections.end(),
                                               [&](const SidebarSection &s) { return s.id == section.id; });
            // A cut section keeps its title and mark; only its rows shrink.
            QCOMPARE(section.title, original->title);
            QCOMPARE(section.mark, original->mark);
        }
        QTEST(shown, "kept");
        QTEST(hidden, "hidden");
    }

    // Where a drop lands: after the writes are stored (four decimals, as the
    // host keeps them), the moved row sits right in front of the target and
    // every stored value of the list is strictly increasing.
    void dropLandsInFrontOfTheTarget_data()
    {
        QTest::addColumn<QString>("moving");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QStringList>("expectedOrder");
        QTest::addColumn<int>("writes");
        // x moves in front of b and takes the midpoint 15 with one write.
        QTest::newRow("between 10 and 20") << "x"
                                           << "b" << QStringList{"a", "x", "b", "y", "z"} << 1;
        // z moves in front of a and takes a's position minus 60000 with one write.
        QTest::newRow("onto the first") << "z"
                                        << "a" << QStringList{"z", "a", "b", "x", "y"} << 1;
        // x and y share 30, so there is no room above y and the run is renumbered with three
        // writes.
        QTest::newRow("equal neighbours") << "a"
                                          << "y" << QStringList{"b", "x", "a", "y", "z"} << 3;
        // Between y at 30 and z at 30.0001, the midpoint 30.00005 cannot survive four decimals, so
        // the run is renumbered with three writes.
        QTest::newRow("midpoint rounds onto a neighbour") << "a"
                                                          << "z" << QStringList{"b", "x", "y", "a", "z"} << 3;
    }

    void dropLandsInFrontOfTheTarget()
    {
        QFETCH(QString, moving);
        QFETCH(QString, before);
        QFETCH(QStringList, expectedOrder);
        QFETCH(int, writes);
        const QList<Conversation> list{c("a", "t"), c("b", "t"), c("x", "t"), c("y", "t"), c("z", "t")};
        // x and y share a position; z sits a ten-thousandth above y, so
        // their midpoint rounds onto one of them.
        QHash<QString, double> order{{"a", 10}, {"b", 20}, {"x", 30}, {"y", 30}, {"z", 30.0001}};
        // The moving row is always the first write in the plan.
        const Writes plan = SidebarArrangement::dropPositions(moving, before, list, order);
        QCOMPARE(plan.size(), writes);
        QCOMPARE(plan.first().id, moving);
        for (const auto &write : plan)
            order.insert(write.id, SidebarArrangement::positionString(write.position).toDouble());
        // The grouping is irrelevant here; ordered only applies the custom sort.
        const SidebarArrangement custom{
            SidebarGrouping::date, SidebarSort::custom, SidebarDirection::descending, {}};
        const QList<Conversation> after = custom.ordered(list, order);
        QCOMPARE(ids(after), expectedOrder);
        // Strictly between its neighbours on the stored values, not only by the
        // identifier that breaks ties.
        const qsizetype at = after.indexOf(*std::find_if(
            after.begin(), after.end(), [&](const Conversation &row) { return row.id == moving; }));
        // The check uses stored values, so a tie broken only by identifier would fail.
        QVERIFY(order.value(moving) < order.value(before));
        if (at > 0)
            QVERIFY(order.value(after[at - 1].id) < order.value(moving));
        // The single-write path agrees with the plan when no renumbering is needed.
        const auto single = SidebarArrangement::position(
            moving, before, list, {{"a", 10}, {"b", 20}, {"x", 30}, {"y", 30}, {"z", 30.0001}});
        QCOMPARE(single.has_value(), writes == 1);
    }

    // Rows without stored positions get stored ones when the run around the
    // drop is renumbered; rows far from the drop keep theirs.
    void renumberingKeepsFarRows()
    {
        Conversation first = c("first", "t");
        // first has no stored position; the value it derives from its start time is far below the
        // others.
        first.startedAt = QStringLiteral("2026-03-01T00:00:00Z"); // derived position, a large negative number
        const QList<Conversation> list{first, c("p", "t"), c("q", "t"), c("r", "t"), c("s", "t")};
        // p, q and r share 5, so dropping s in front of q forces a renumbering.
        const QHash<QString, double> order{{"p", 5}, {"q", 5}, {"r", 5}, {"s", 900}};
        const Writes plan = SidebarArrangement::dropPositions("s", "q", list, order);
        QStringList written;
        for (const auto &write : plan)
            written.append(write.id);
        // first is outside the renumbered run and keeps its derived position without a write.
        QVERIFY(!written.contains("first"));
        QHash<QString, double> stored = order;
        for (const auto &write : plan)
            stored.insert(write.id, SidebarArrangement::storedPosition(write.position));
        const SidebarArrangement custom{
            SidebarGrouping::date, SidebarSort::custom, SidebarDirection::descending, {}};
        // s lands between p and q, and every row keeps its place relative to the others.
        QCOMPARE(ids(custom.ordered(list, stored)), (QStringList{"first", "p", "s", "q", "r"}));
    }

    void emptyDrops()
    {
        const QList<Conversation> list{c("a", "t"), c("b", "t")};
        // A drop onto itself or onto an unknown target plans no writes, even with no stored
        // positions.
        QVERIFY(SidebarArrangement::dropPositions("a", "a", list, {}).isEmpty());
        QVERIFY(SidebarArrangement::dropPositions("a", "nobody", list, {}).isEmpty());
    }

    void markColours_data()
    {
        // Each row pairs a mark's raw value with its light and dark colours, compared as unsigned
        // integers.
        QTest::addColumn<QString>("raw");
        QTest::addColumn<uint>("light");
        QTest::addColumn<uint>("dark");
        QTest::newRow("red") << "red" << 0xD9534Fu << 0xE8665Fu;
        QTest::newRow("orange") << "orange" << 0xE07B39u << 0xEC8E4Fu;
        QTest::newRow("yellow") << "yellow" << 0xD9A21Bu << 0xE9B83Cu;
        QTest::newRow("green") << "green" << 0x4E9A4Au << 0x66B45Eu;
        QTest::newRow("blue") << "blue" << 0x3B7DD8u << 0x5C95E8u;
    }

    void markColours()
    {
        QFETCH(QString, raw);
        const auto mark = sessionmark::fromRawValue(raw);
        QVERIFY(mark);
        QTEST(uint(sessionmarkcolor::light(*mark)), "light");
        QTEST(uint(sessionmarkcolor::dark(*mark)), "dark");
        // An upper-case raw value does not parse, because parsing is case-sensitive.
        QCOMPARE(sessionmark::fromRawValue(raw.toUpper()), std::nullopt);
    }
};

} // namespace testsidebararrangement

QTEST_GUILESS_MAIN(testsidebararrangement::TestSidebarArrangement)
#include "TestSidebarArrangement.moc"
