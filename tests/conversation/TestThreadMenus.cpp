/*
 * Checks threadmenu's pure rules for a thread's menu: which item ids come out and in what order
 * for a MenuInput, the text, symbol, checked state and kind of a few items, when a conversation
 * can be resolved here given its latest job, and which focus buckets count as settled. active()
 * switches on every flag that adds items, and each data row copies it and clears one or a few
 * fields, so comparing a row with the "active" row shows what those fields take away. ids()
 * flattens the result so one QStringList comparison covers both items and divider positions. Runs
 * without a GUI under the Chinese language environment, so item texts compare as Chinese.
 */
#include "TestEnvironment.h"
#include "conversation/core/ThreadCardRules.h"

#include <QTest>

using threadmenu::Item;

namespace {
// Dividers become "-" whatever their id, so the expected lists show where each divider sits
// without depending on divider ids.
QStringList ids(const QList<Item> &items)
{
    QStringList out;
    for (const Item &item : items)
        out << (item.kind == Item::Kind::divider ? QStringLiteral("-") : item.id);
    return out;
}

// Every flag that adds items is on: union focus, handoff targets, an absolute working folder,
// session management, a control URL, a transcript and resolving here; the "active" row lists what
// this yields.
threadmenu::MenuInput active()
{
    threadmenu::MenuInput in;
    in.supportsUnionFocus = true;
    in.hasHandoffTargets = true;
    in.cwd = QStringLiteral("/work/app");
    in.canManageSessions = true;
    // Rows that clear both this URL and hasTranscript end without officialRemoteControl and
    // shareConversation, the last two tail items.
    in.controlURL = QUrl(QStringLiteral("https://example.invalid/session_1"));
    in.hasTranscript = true;
    in.canResolveHere = true;
    return in;
}

// Only bucket and followed are set; isResolvedBucket and the focus items read these.
UnionFocusItem focus(const QString &bucket, bool followed)
{
    UnionFocusItem item;
    item.bucket = bucket;
    item.followed = followed;
    return item;
}

// The id is fixed; for canResolveHere only the status varies between rows.
Job job(const QString &status)
{
    Job j;
    j.id = QStringLiteral("j");
    j.status = status;
    return j;
}
} // namespace

class TestThreadMenus final : public QObject
{
    Q_OBJECT
    TestEnvironment m_env{Language::chinese};

private slots:
    void menus_data()
    {
        QTest::addColumn<threadmenu::MenuInput>("input");
        QTest::addColumn<QStringList>("items");
        // The shared ending of rows that keep an absolute folder, the control URL and the
        // transcript; the other rows spell out their shorter endings in full.
        const QStringList tail{"refreshConversation", "followNewMessages",     "readingDemo",
                               "copyWorkingFolder",   "officialRemoteControl", "shareConversation"};
        // Four groups, each closed by a divider: rename with the focus items, the handoff and
        // union items, then the GitHub, inspector, recovery and project-session items, then the
        // tail.
        QTest::newRow("active") << active()
                                << QStringList{"renameSession",
                                               "focusFollow",
                                               "focusResolve",
                                               "-",
                                               "seamlessHandoffMenu",
                                               "unionHandoffButton",
                                               "unionExportButton",
                                               "unionModeToggle",
                                               "-",
                                               "gitHubSheet",
                                               "showRunInspector",
                                               "recoveryCenter",
                                               "manageProjectSessions",
                                               "-"} +
                                       tail;
        // Archived keeps only rename, export, the GitHub sheet, inspector and recovery before the
        // tail, and no divider at all: focus, handoff, mode toggle and project sessions all go.
        threadmenu::MenuInput archived = active();
        archived.archived = true;
        QTest::newRow("archived") << archived
                                  << QStringList{"renameSession", "unionExportButton", "gitHubSheet",
                                                 "showRunInspector", "recoveryCenter"} +
                                         tail;
        // Deleted without archived loses renameSession and the whole focus group with its divider,
        // but keeps everything else from the active row.
        threadmenu::MenuInput deleted = active();
        deleted.deleted = true;
        QTest::newRow("deleted, not archived") << deleted
                                               << QStringList{"seamlessHandoffMenu",
                                                              "unionHandoffButton",
                                                              "unionExportButton",
                                                              "unionModeToggle",
                                                              "-",
                                                              "gitHubSheet",
                                                              "showRunInspector",
                                                              "recoveryCenter",
                                                              "manageProjectSessions",
                                                              "-"} +
                                                      tail;
        // With no handoff targets, no union focus and a relative folder the focus group and
        // seamlessHandoffMenu go, and gitHubSheet and manageProjectSessions go with the divider
        // that followed them, yet copyWorkingFolder stays in the tail.
        threadmenu::MenuInput lonely = active();
        lonely.hasHandoffTargets = false;
        lonely.supportsUnionFocus = false;
        lonely.cwd = QStringLiteral("relative/folder");
        lonely.controlURL.reset();
        lonely.hasTranscript = false;
        QTest::newRow("no other account, folder not absolute") << lonely << QStringList{"renameSession",
                                                                                        "unionHandoffButton",
                                                                                        "unionExportButton",
                                                                                        "unionModeToggle",
                                                                                        "-",
                                                                                        "showRunInspector",
                                                                                        "recoveryCenter",
                                                                                        "refreshConversation",
                                                                                        "followNewMessages",
                                                                                        "readingDemo",
                                                                                        "copyWorkingFolder"};
        // A followed focus item in the "resolved" bucket turns focusResolve into focusReactivate;
        // with no folder at all, copyWorkingFolder still appears, as it does for the relative
        // folder.
        threadmenu::MenuInput settled = active();
        settled.focusItem = focus(QStringLiteral("resolved"), true);
        settled.cwd.reset();
        settled.controlURL.reset();
        settled.hasTranscript = false;
        QTest::newRow("settled focus item, no folder") << settled << QStringList{"renameSession",
                                                                                 "focusFollow",
                                                                                 "focusReactivate",
                                                                                 "-",
                                                                                 "seamlessHandoffMenu",
                                                                                 "unionHandoffButton",
                                                                                 "unionExportButton",
                                                                                 "unionModeToggle",
                                                                                 "-",
                                                                                 "showRunInspector",
                                                                                 "recoveryCenter",
                                                                                 "refreshConversation",
                                                                                 "followNewMessages",
                                                                                 "readingDemo",
                                                                                 "copyWorkingFolder"};
        // With canResolveHere false and no focus item, focusResolve is dropped and focusFollow
        // stands alone before the first divider.
        threadmenu::MenuInput running = active();
        running.canResolveHere = false;
        running.cwd.reset();
        running.controlURL.reset();
        running.hasTranscript = false;
        QTest::newRow("running, no focus item") << running << QStringList{"renameSession",
                                                                          "focusFollow",
                                                                          "-",
                                                                          "seamlessHandoffMenu",
                                                                          "unionHandoffButton",
                                                                          "unionExportButton",
                                                                          "unionModeToggle",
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
        QFETCH(threadmenu::MenuInput, input);
        QFETCH(QStringList, items);
        // Order matters: the flattened ids must match the expected list item for item.
        QCOMPARE(ids(threadmenu::items(input)), items);
    }

    // A followed focus item gives focusFollow its unfollow text and the star.slash symbol;
    // unionMode checks the mode toggle and following=false leaves followNewMessages unchecked.
    void textsAndToggles()
    {
        threadmenu::MenuInput in = active();
        in.focusItem = focus(QStringLiteral("inbox"), true);
        in.unionMode = true;
        in.following = false;
        const QList<Item> items = threadmenu::items(in);
        // Returns a default Item when the id is absent, so a missing item fails on the comparison
        // instead of reading past the list.
        auto find = [&](const QString &id) {
            for (const Item &item : items)
                if (item.id == id)
                    return item;
            return Item{};
        };
        QCOMPARE(find("focusFollow").text, QStringLiteral("取消跟进"));
        QCOMPARE(find("focusFollow").symbol, QStringLiteral("star.slash"));
        QVERIFY(find("unionModeToggle").checked);
        QVERIFY(!find("followNewMessages").checked);
        QCOMPARE(find("seamlessHandoffMenu").text, QStringLiteral("无感接力到…"));
        QCOMPARE(find("shareConversation").kind, Item::Kind::share);
    }

    // Resolving here is allowed with no job or an exited one, and refused while the job is running
    // or its status is uncertain.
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
        // With std::nullopt as the first argument, only the latest job decides the result.
        QCOMPARE(threadmenu::canResolveHere(std::nullopt, latest), resolves);
    }

    // "resolved" and "closed" count as settled while "following" does not; followed is false in
    // all three, so the bucket alone decides.
    void settledBuckets()
    {
        QVERIFY(threadmenu::isResolvedBucket(focus(QStringLiteral("resolved"), false)));
        QVERIFY(threadmenu::isResolvedBucket(focus(QStringLiteral("closed"), false)));
        QVERIFY(!threadmenu::isResolvedBucket(focus(QStringLiteral("following"), false)));
    }
};

// No widgets are built, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(TestThreadMenus)
#include "TestThreadMenus.moc"
