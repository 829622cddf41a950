// The archived list: search, sections, empty titles, the recovery line and
// leaving a conversation that left the lists.
#include "TestEnvironment.h"
#include "library/core/ArchivedListing.h"

#include <QtTest>

namespace testarchivedlisting {

namespace {
// Builds an archived or deleted row; only rows given a recoverUntil stand for deleted ones.
Conversation row(const QString &id, const QString &title, const QString &cwd,
                 std::optional<QString> recoverUntil = std::nullopt)
{
    Conversation c;
    c.id = id;
    c.title = title;
    c.cwd = cwd;
    c.recoverUntil = std::move(recoverUntil);
    return c;
}

// Flattens sections to "id:id,id" strings, so one comparison checks section order, row order and
// membership together.
QStringList describe(const QList<ArchivedSection> &sections)
{
    QStringList out;
    for (const ArchivedSection &section : sections) {
        QStringList ids;
        for (const Conversation &c : section.rows)
            ids.append(c.id);
        out.append(section.id + ":" + ids.join(","));
    }
    return out;
}
} // namespace

class TestArchivedListing : public QObject
{
    Q_OBJECT

private slots:
    // With an empty search, the deleted section comes before archived. The search matches titles
    // without regard to case ("LOGIN" finds "Fix login") and also the project of the working
    // folder: "shop" matches no title but keeps every row under /srv/shop, the deleted one
    // included. emptyTitle differs between no search and a search that matched nothing.
    void sections_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("emptyTitle");
        QTest::newRow("everything, deleted first")
            << "" << QStringList{"deleted:d1", "archived:a1,a2,a3"} << "暂无归档会话";
        QTest::newRow("title ignoring case") << "LOGIN" << QStringList{"archived:a1"} << "没有匹配的会话";
        QTest::newRow("project name only")
            << "shop" << QStringList{"deleted:d1", "archived:a2,a3"} << "没有匹配的会话";
        QTest::newRow("nothing matches") << "zzz" << QStringList{} << "没有匹配的会话";
        // The text is used as typed: a trailing space must match too.
        QTest::newRow("not trimmed") << "login " << QStringList{} << "没有匹配的会话";
    }

    void sections()
    {
        // Chinese is set because the expected headers and titles are the Chinese texts.
        TestEnvironment environment(Language::chinese);
        QFETCH(QString, search);
        const QList<Conversation> deleted{row("d1", "Old idea", "/srv/shop", "2026-04-01T00:00:00Z")};
        const QList<Conversation> archived{row("a1", "Fix login", "/srv/api"), row("a2", "Cart", "/srv/shop"),
                                           row("a3", "Checkout", "/srv/shop")};
        const auto sections = archivedlisting::sections(deleted, archived, search);
        QTEST(describe(sections), "expected");
        QTEST(archivedlisting::emptyTitle(search), "emptyTitle");
        // Each section's header is chosen by its id, and the deleted header carries the 30-day
        // recovery note.
        for (const ArchivedSection &section : sections)
            QCOMPARE(section.header, section.id == "deleted" ? QStringLiteral("最近删除 · 30 天内可恢复")
                                                             : QStringLiteral("已归档"));
        // With no rows at all, sections returns an empty list rather than empty sections.
        QVERIFY(archivedlisting::sections({}, {}, QString()).isEmpty());
    }

    // Only a row with recoverUntil gets a line; the line is the prefix followed by the formatted
    // time, checked only for being longer than the prefix.
    void recoverLineOnlyForDeleted()
    {
        TestEnvironment environment(Language::chinese);
        QVERIFY(!archivedlisting::recoverLine(row("a", "t", "/x")));
        const auto line = archivedlisting::recoverLine(row("d", "t", "/x", "2026-04-01T00:00:00Z"));
        QVERIFY(line);
        QVERIFY(line->startsWith(QStringLiteral("可恢复至 ")));
        QVERIFY(line->size() > QStringLiteral("可恢复至 ").size());
    }

    // openedVanished is true only when an id is open and missing from the current ids; with
    // nothing open it is false, even for an empty list.
    void openedConversationThatLeftTheLists()
    {
        QVERIFY(archivedlisting::openedVanished(QStringLiteral("a1"), {"a2", "d1"}));
        QVERIFY(!archivedlisting::openedVanished(QStringLiteral("a1"), {"a1"}));
        QVERIFY(!archivedlisting::openedVanished(std::nullopt, {}));
    }
};

} // namespace testarchivedlisting

QTEST_GUILESS_MAIN(testarchivedlisting::TestArchivedListing)
#include "TestArchivedListing.moc"
