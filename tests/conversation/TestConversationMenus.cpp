/*
 * Checks the pure menu rules of the conversation screen with no widgets. `conversationmenu::items`
 * turns a `MenuInput` into a list of `Item`s, and `ids` flattens that list to identifiers, with
 * "-" for each divider, so a row checks both order and separator placement. Each data row starts
 * from the all-enabled input of `active()` and switches off or changes only what it tests.
 * Separate slots check the shown text, symbol, checked state and kind of single items,
 * `canResolveHere` against the latest job's status, and `isResolvedBucket` on bucket names. Texts
 * are compared in Chinese because the test environment is built for that language.
 */
#include "TestEnvironment.h"
#include "conversation/core/ConversationCardRules.h"

#include <QTest>

namespace testconversationmenus {

using conversationmenu::Item;

namespace {
// Reduces items to their ids for comparison. A divider always becomes "-" whatever its own id
// holds, so rows compare where separators fall as well as the order of the real items.
QStringList ids(const QList<Item> &items)
{
    QStringList out;
    for (const Item &item : items)
        out << (item.kind == Item::Kind::divider ? QStringLiteral("-") : item.id);
    return out;
}

// Baseline input in which every flag that adds an item is on. It sets no `focusItem`, yet the
// expected "active" row still has focusFollow and focusResolve. So the focus group comes from
// `hasFocusInbox` and `canResolveHere`, not from an inbox item.
conversationmenu::MenuInput active()
{
    conversationmenu::MenuInput in;
    in.hasFocusInbox = true;
    in.hasHandoffTargets = true;
    // An absolute folder. By the expected rows, gitHubSheet, manageProjectSessions and the divider
    // after them appear only with this. A relative or missing folder drops them, while
    // copyWorkingFolder stays.
    in.cwd = QStringLiteral("/work/app");
    in.canManageSessions = true;
    // Its presence adds officialRemoteControl, and `hasTranscript` adds shareConversation. Rows
    // that reset both end their lists at copyWorkingFolder.
    in.controlURL = QUrl(QStringLiteral("https://example.invalid/session_1"));
    in.hasTranscript = true;
    in.canResolveHere = true;
    return in;
}

// Builds an inbox item with only the two fields the menu rules read here: the bucket and whether
// it is followed.
FocusInboxItem focus(const QString &bucket, bool followed)
{
    FocusInboxItem item;
    item.bucket = bucket;
    item.followed = followed;
    return item;
}

// Only `status` matters to `canResolveHere` in these rows; the id is a fixed placeholder.
Job job(const QString &status)
{
    Job j;
    j.id = QStringLiteral("j");
    j.status = status;
    return j;
}
} // namespace

// The Chinese `TestEnvironment` member lives as long as the test object, so every slot sees
// Chinese item texts.
class TestConversationMenus final : public QObject
{
    Q_OBJECT
    TestEnvironment m_env{Language::chinese};

private slots:
    void menus_data()
    {
        QTest::addColumn<conversationmenu::MenuInput>("input");
        QTest::addColumn<QStringList>("items");
        // Trailing items shared by the rows that keep both a transcript and a control URL.
        const QStringList tail{"refreshConversation", "followNewMessages",     "readingDemo",
                               "copyWorkingFolder",   "officialRemoteControl", "shareConversation"};
        QTest::newRow("active") << active()
                                << QStringList{"renameSession",
                                               "focusFollow",
                                               "focusResolve",
                                               "-",
                                               "seamlessHandoffMenu",
                                               "handoffButton",
                                               "handoffExportButton",
                                               "chainModeToggle",
                                               "-",
                                               "gitHubSheet",
                                               "showRunInspector",
                                               "recoveryCenter",
                                               "manageProjectSessions",
                                               "-"} +
                                       tail;
        // Archived keeps five leading items (rename, export, GitHub, run inspector, recovery) and
        // no dividers. The focus group, seamless handoff, plain handoff, chain toggle and batch
        // management all go.
        conversationmenu::MenuInput archived = active();
        archived.archived = true;
        QTest::newRow("archived") << archived
                                  << QStringList{"renameSession", "handoffExportButton", "gitHubSheet",
                                                 "showRunInspector", "recoveryCenter"} +
                                         tail;
        // Deleted without being archived drops rename and the whole focus group along with its
        // divider, but keeps the handoff and tools groups.
        conversationmenu::MenuInput deleted = active();
        deleted.deleted = true;
        QTest::newRow("deleted, not archived") << deleted
                                               << QStringList{"seamlessHandoffMenu",
                                                              "handoffButton",
                                                              "handoffExportButton",
                                                              "chainModeToggle",
                                                              "-",
                                                              "gitHubSheet",
                                                              "showRunInspector",
                                                              "recoveryCenter",
                                                              "manageProjectSessions",
                                                              "-"} +
                                                      tail;
        // A relative folder counts as no folder for GitHub and batch management. Without other
        // handoff targets, seamlessHandoffMenu goes. Without an inbox, the focus group goes.
        conversationmenu::MenuInput lonely = active();
        lonely.hasHandoffTargets = false;
        lonely.hasFocusInbox = false;
        lonely.cwd = QStringLiteral("relative/folder");
        lonely.controlURL.reset();
        lonely.hasTranscript = false;
        QTest::newRow("no other account, folder not absolute") << lonely << QStringList{"renameSession",
                                                                                        "handoffButton",
                                                                                        "handoffExportButton",
                                                                                        "chainModeToggle",
                                                                                        "-",
                                                                                        "showRunInspector",
                                                                                        "recoveryCenter",
                                                                                        "refreshConversation",
                                                                                        "followNewMessages",
                                                                                        "readingDemo",
                                                                                        "copyWorkingFolder"};
        // A followed item in the "resolved" bucket swaps focusResolve for focusReactivate;
        // focusFollow stays.
        conversationmenu::MenuInput settled = active();
        settled.focusItem = focus(QStringLiteral("resolved"), true);
        settled.cwd.reset();
        settled.controlURL.reset();
        settled.hasTranscript = false;
        QTest::newRow("settled focus item, no folder") << settled << QStringList{"renameSession",
                                                                                 "focusFollow",
                                                                                 "focusReactivate",
                                                                                 "-",
                                                                                 "seamlessHandoffMenu",
                                                                                 "handoffButton",
                                                                                 "handoffExportButton",
                                                                                 "chainModeToggle",
                                                                                 "-",
                                                                                 "showRunInspector",
                                                                                 "recoveryCenter",
                                                                                 "refreshConversation",
                                                                                 "followNewMessages",
                                                                                 "readingDemo",
                                                                                 "copyWorkingFolder"};
        // When the conversation cannot be resolved here, only focusResolve goes. focusFollow and
        // the focus divider remain.
        conversationmenu::MenuInput running = active();
        running.canResolveHere = false;
        running.cwd.reset();
        running.controlURL.reset();
        running.hasTranscript = false;
        QTest::newRow("running, no focus item") << running << QStringList{"renameSession",
                                                                          "focusFollow",
                                                                          "-",
                                                                          "seamlessHandoffMenu",
                                                                          "handoffButton",
                                                                          "handoffExportButton",
                                                                          "chainModeToggle",
                                                                          "-",
                                                                          "showRunInspector",
                                                                          "recoveryCenter",
                                                                          "refreshConversation",
                                                                          "followNewMessages",
                                                                          "readingDemo",
                                                                          "copyWorkingFolder"};
    }
    void menus()
    {
        QFETCH(conversationmenu::MenuInput, input);
        QFETCH(QStringList, items);
        // Compares the whole sequence, so an extra, missing or reordered item or divider fails the
        // row.
        QCOMPARE(ids(conversationmenu::items(input)), items);
    }

    // A followed inbox item turns the follow entry into its "unfollow" form. `chainMode` and
    // `following` drive the checked state of their toggles.
    void textsAndToggles()
    {
        conversationmenu::MenuInput in = active();
        in.focusItem = focus(QStringLiteral("inbox"), true);
        in.chainMode = true;
        in.following = false;
        const QList<Item> items = conversationmenu::items(in);
        // Returns a default `Item` for a missing id, so an absent entry fails on the field
        // comparison instead of reading past the list.
        auto find = [&](const QString &id) {
            for (const Item &item : items)
                if (item.id == id)
                    return item;
            return Item{};
        };
        QCOMPARE(find("focusFollow").text, QStringLiteral("取消跟进"));
        QCOMPARE(find("focusFollow").symbol, QStringLiteral("star.slash"));
        QVERIFY(find("chainModeToggle").checked);
        QVERIFY(!find("followNewMessages").checked);
        QCOMPARE(find("seamlessHandoffMenu").text, QStringLiteral("无感接力到…"));
        // Share is the one item whose kind is `share`; the tests need that to tell it apart from
        // plain actions.
        QCOMPARE(find("shareConversation").kind, Item::Kind::share);
    }

    // With no latest job, or one that has exited, the conversation resolves here. A "running" or
    // "uncertain" job blocks it.
    void resolvingHere_data()
    {
        QTest::addColumn<std::optional<Job>>("latest");
        QTest::addColumn<bool>("resolves");
        QTest::newRow("no job") << std::optional<Job>() << true;
        QTest::newRow("running") << std::optional(job("running")) << false;
        QTest::newRow("uncertain") << std::optional(job("uncertain")) << false;
        QTest::newRow("exited") << std::optional(job("exited")) << true;
    }
    void resolvingHere()
    {
        QFETCH(std::optional<Job>, latest);
        QFETCH(bool, resolves);
        // The first argument is always empty here, so each row's result depends on the latest job
        // alone.
        QCOMPARE(conversationmenu::canResolveHere(std::nullopt, latest), resolves);
    }

    // "resolved" and "closed" count as settled buckets and "following" does not. The followed flag
    // is false in all three, so it plays no part.
    void settledBuckets()
    {
        QVERIFY(conversationmenu::isResolvedBucket(focus(QStringLiteral("resolved"), false)));
        QVERIFY(conversationmenu::isResolvedBucket(focus(QStringLiteral("closed"), false)));
        QVERIFY(!conversationmenu::isResolvedBucket(focus(QStringLiteral("following"), false)));
    }
};

} // namespace testconversationmenus

// Runs without a GUI application, since these rules build no widgets.
QTEST_GUILESS_MAIN(testconversationmenus::TestConversationMenus)
#include "TestConversationMenus.moc"
