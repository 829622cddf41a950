// Which menu items a conversation offers and the choice each writes.
#include "TestEnvironment.h"
#include "library/core/SessionActionItems.h"

#include <QtTest>

namespace testsessionactionitems {

using Action = LibraryChoice::Action;

// Data-driven Qt test: items_data supplies one row per conversation state, and items runs once for
// each row.
class TestSessionActionItems : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the conversation's flags, its engine and whether a handoff target exists;
    // expected lists the items in order as objectName:action, where an empty action means the item
    // carries no choice.
    void items_data()
    {
        QTest::addColumn<bool>("archived");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QString>("engine"); // "" = none
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("targets");
        QTest::addColumn<QStringList>("expected"); // objectName:action
        // An active conversation with a target gets the handoff item first; that item has no
        // choice, hence the bare colon.
        QTest::newRow("active") << false << false << "claude" << false << true
                                << QStringList{"seamlessHandoff:", "renameSession:rename",
                                               "archiveSession:archive", "deleteSession:deleteSession"};
        QTest::newRow("no handoff target")
            << false << false << "codex" << false << false
            << QStringList{"renameSession:rename", "archiveSession:archive", "deleteSession:deleteSession"};
        // An archived conversation with a target still offers no handoff, and its archive item
        // becomes restore.
        QTest::newRow("archived never hands off")
            << true << false << "" << false << true
            << QStringList{"renameSession:rename", "restoreSession:restore", "deleteSession:deleteSession"};
        // A deleted row is also archived, and it keeps only the recover item even though a target
        // exists.
        QTest::newRow("recently deleted")
            << true << true << "claude" << false << true << QStringList{"restoreSession:recover"};
        // This row and the read-only row pass no target, so handoff is absent as well as delete.
        QTest::newRow("other engine cannot be deleted")
            << false << false << "gemini" << false << false
            << QStringList{"renameSession:rename", "archiveSession:archive"};
        QTest::newRow("read only cannot be deleted")
            << false << false << "claude" << true << false
            << QStringList{"renameSession:rename", "archiveSession:archive"};
    }

    void items()
    {
        // The Chinese environment lets item text be compared with the literal strings in the
        // archive-or-restore check.
        TestEnvironment environment(Language::chinese);
        QFETCH(bool, archived);
        QFETCH(bool, deleted);
        QFETCH(QString, engine);
        QFETCH(bool, readOnly);
        QFETCH(bool, targets);
        Conversation c;
        c.id = QStringLiteral("s1");
        c.title = QStringLiteral("Refactor");
        // An empty engine column leaves the field unset instead of storing an empty string.
        if (!engine.isEmpty())
            c.engine = engine;
        // Deletion is expressed only by recoverUntil being set; its value is never compared.
        if (deleted)
            c.recoverUntil = QStringLiteral("2026-04-01T00:00:00Z");
        if (readOnly)
            c.desktopReadOnly = true;
        QStringList got;
        // The third argument is true here and false in the final loop, where no handoff item may
        // appear; the fourth is the row's targets flag.
        for (const SessionActionItem &item : sessionactions::items(c, archived, true, targets)) {
            got.append(item.objectName + ":" +
                       (item.choice ? LibraryChoice::rawValue(item.choice->action) : ""));
            // An item that carries a choice must address this conversation by its id and title.
            if (item.choice) {
                QCOMPARE(item.choice->key, c.id);
                QCOMPARE(item.choice->title, c.title);
            }
            if (item.kind == SessionActionItem::Kind::archiveOrRestore)
                QCOMPARE(item.text, archived ? QStringLiteral("恢复会话") : QStringLiteral("归档会话"));
            // Only the remove kind may be destructive; every other kind must report false.
            QCOMPARE(item.destructive, item.kind == SessionActionItem::Kind::remove);
        }
        QTEST(got, "expected");
        // Without a selected host there is nobody to hand off to.
        for (const SessionActionItem &item : sessionactions::items(c, false, false, true))
            QVERIFY(item.kind != SessionActionItem::Kind::handoff);
    }
};

} // namespace testsessionactionitems

QTEST_GUILESS_MAIN(testsessionactionitems::TestSessionActionItems)
#include "TestSessionActionItems.moc"
