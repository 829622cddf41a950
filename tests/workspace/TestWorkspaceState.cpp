/*
 * Tests the state a Workspace derives from what it is given, with no network involved. It covers
 * how accounts are listed and chosen, the host title, the catalog counter, FocusState's index,
 * whether the composer may send and why not, and the per-profile memory of model and permission
 * mode kept in defaults. Each test builds a TestEnvironment and a Workspace, then injects a host
 * book and host information through WorkspaceTestAccess. Most tests select a host before setting
 * the information, because the remembered model and mode are looked up for the selected host's
 * account. The TemporaryHome member keeps every file a test writes out of the real folders.
 */
#include "TemporaryHome.h"
#include "TestEnvironment.h"
#include "WorkspaceFixtures.h"
#include "workspace/FocusState.h"
#include "workspace/HostSyncFeedback.h"

#include <QSignalSpy>
#include <QtTest>

namespace testworkspacestate {

using namespace fixtures;

namespace {
// Builds a pairing with a fixed token. Tests call it without an argument, so all their hosts share
// the one loopback address.
Pairing pairing(const QString &address = QStringLiteral("http://127.0.0.1:43117"))
{
    return Pairing(QUrl(address), QStringLiteral("token-1"));
}

// Replaces the workspace's whole book with a single host and marks that host selected, so any host
// selected earlier is dropped.
void selectHost(Workspace &w, const SavedHost &host)
{
    HostBook book;
    book.hosts = {host};
    book.selected = host.id();
    WorkspaceTestAccess::setBook(w, book);
}
} // namespace

class TestWorkspaceState : public QObject
{
    Q_OBJECT

    // Nothing a test does may reach the real home or data folders.
    TemporaryHome m_home;

private slots:
    // A workspace given no book and no information reports no hosts, accounts or client, the
    // initial connecting title and catalog version 0, and is not ready. The other tests start from
    // this state.
    void freshWorkspaceKnowsNothing()
    {
        TestEnvironment environment;
        Workspace w;
        QVERIFY(w.book().hosts.isEmpty());
        QVERIFY(!w.selected());
        QVERIFY(!w.client());
        QVERIFY(w.accounts().isEmpty());
        QVERIFY(!w.account());
        QCOMPARE(w.currentHostTitle(), L("连接中"));
        QCOMPARE(w.catalogVersion(), 0);
        QVERIFY(!w.ready());
    }

    // Each row stores one malformed value under a composer defaults key: text that is not JSON,
    // JSON whose model is a number, or a mode map whose "p" entry is a number even though its "q"
    // entry is text.
    void unreadableComposerMemoryIsEmpty_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("model selections not JSON") << "composer.modelSelections" << QVariant(QByteArray("{not json"));
        QTest::newRow("model selection of the wrong shape")
            << "composer.modelSelections" << QVariant(QByteArray(R"({"p":{"model":5}})"));
        QTest::newRow("permission mode not text")
            << "composer.permissionModes" << QVariant(QVariantMap{{"p", 3}, {"q", "plan"}});
    }

    // The bad value is written before the workspace exists. Reading it must give no model
    // selection and the fallback mode for the supported modes, rather than a failure or a
    // half-read value.
    void unreadableComposerMemoryIsEmpty()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        TestEnvironment environment;
        environment.defaults().set(key, stored);
        Workspace w;
        const SavedHost host = savedHost(pairing());
        selectHost(w, host);
        WorkspaceTestAccess::setInfo(w, info(infoJson({accountJson("a1")}, "a1")));
        QVERIFY(!w.modelSelection());
        QCOMPARE(w.permissionMode(std::nullopt, std::nullopt), permissionmode::fallback(w.supportedPermissionModes(std::nullopt, std::nullopt)));
    }

    // The info built below holds a1, a demo account, a disabled account and a2. No row ever lists
    // the demo or the disabled one. The last row shows that a binding to an account the host no
    // longer has yields no current account, rather than the host's current a1.
    void listedAccounts_data()
    {
        QTest::addColumn<bool>("gateway");
        QTest::addColumn<QString>("bound");
        QTest::addColumn<QStringList>("accounts");
        QTest::addColumn<QString>("current");
        QTest::newRow("gateway lists every usable account") << true << QString() << QStringList{"a1", "a2"} << "a1";
        QTest::newRow("without gateway only the current account") << false << QString() << QStringList{"a1"} << "a1";
        QTest::newRow("bound account chosen") << true << "a2" << QStringList{"a1", "a2"} << "a2";
        QTest::newRow("bound account gone gives none, no fallback")
            << true << "gone" << QStringList{"a1", "a2"} << QString();
    }

    void listedAccounts()
    {
        QFETCH(bool, gateway);
        QFETCH(QString, bound);
        QFETCH(QStringList, accounts);
        QFETCH(QString, current);
        TestEnvironment environment;
        Workspace w;
        // An empty bound column means the saved host is bound to no account.
        selectHost(w, savedHost(pairing(), bound.isEmpty() ? std::nullopt : std::optional(bound)));
        // This account carries the disabled flag, so it must never appear in the list.
        QJsonObject disabled = accountJson("off");
        disabled.insert("disabled", true);
        WorkspaceTestAccess::setInfo(
            w, info(infoJson({accountJson("a1"), accountJson("demo", "claude", true, true), disabled,
                              accountJson("a2", "codex")},
                             "a1", gateway)));
        QStringList listed;
        for (const Account &account : w.accounts())
            listed.append(account.id);
        QCOMPARE(listed, accounts);
        // A missing current account maps to an empty string so that it compares equal to the row's
        // empty current column.
        QCOMPARE(w.account() ? w.account()->id : QString(), current);
    }

    // Without the gateway only the current account is listed, as in listedAccounts. When that
    // current account is a demo account, even it is left out, and the list is empty.
    void demoCurrentAccountWithoutGatewayListsNothing()
    {
        TestEnvironment environment;
        Workspace w;
        WorkspaceTestAccess::setInfo(w, info(infoJson({accountJson("demo", "claude", true, true)}, "demo", false)));
        QVERIFY(w.accounts().isEmpty());
    }

    // The title follows a set order of states. With nothing known, it shows the placeholder. A
    // finish with a message shows the reconnecting title, and finish() without one clears it
    // again. Arriving information makes it show connected. Once a host with an alias is selected,
    // the title is that host's display name.
    void hostTitle()
    {
        TestEnvironment environment;
        Workspace w;
        QCOMPARE(w.currentHostTitle(), L("连接中"));
        w.syncFeedback().finish(QStringLiteral("等待"));
        QCOMPARE(w.currentHostTitle(), L("正在重新连接主机"));
        w.syncFeedback().finish();
        WorkspaceTestAccess::setInfo(w, info(infoJson({accountJson("a1")}, "a1")));
        QCOMPARE(w.currentHostTitle(), L("已连接"));
        SavedHost named = savedHost(pairing());
        named.alias = QStringLiteral("书房的 Mac");
        selectHost(w, named);
        // value_or only gives the comparison a value if displayName is empty; with the alias set
        // it should hold the alias.
        QCOMPARE(w.currentHostTitle(), named.displayName().value_or(QStringLiteral("?")));
    }

    // setSessions reports whether the list changed. The second, identical write returns false and
    // emits no sessionsChanged, yet the counter still moves from 1 to 2. The library write and the
    // removed-projects write then take it to 3 and 4.
    void catalogCounterMovesOnEveryWrite()
    {
        TestEnvironment environment;
        Workspace w;
        QSignalSpy changes(&w, &Workspace::sessionsChanged);
        const QList<Conversation> list{conversation("x1")};
        QVERIFY(WorkspaceTestAccess::setSessions(w, list));
        QVERIFY(!WorkspaceTestAccess::setSessions(w, list));
        QCOMPARE(changes.count(), 1);
        QCOMPARE(w.catalogVersion(), 2);
        WorkspaceTestAccess::setLibrary(w, LibrarySettings());
        WorkspaceTestAccess::setRemovedProjects(w, {});
        QCOMPARE(w.catalogVersion(), 4);
    }

    // Setting an equal focus again emits focusChanged only once but rebuilds the index both times
    // (indexChanged counts 2). The index exists while a focus is set, and setting nullopt clears
    // it.
    void equalFocusStillRebuildsIndex()
    {
        TestEnvironment environment;
        // The focus inbox service keeps the inbox in a focus state of its own.
        FocusState state;
        QSignalSpy focus(&state, &FocusState::focusChanged);
        QSignalSpy index(&state, &FocusState::indexChanged);
        state.setFocus(FocusInbox());
        state.setFocus(FocusInbox());
        QCOMPARE(focus.count(), 1);
        QCOMPARE(index.count(), 2);
        QVERIFY(state.index());
        state.setFocus(std::nullopt);
        QVERIFY(!state.index());
    }

    void composer_data()
    {
        QTest::addColumn<bool>("withInfo");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("draft");
        QTest::addColumn<int>("attachments");
        QTest::addColumn<bool>("canCompose");
        // The block column is empty when no block is expected.
        QTest::addColumn<QString>("block"); // "", "signedOut:x", "engineMissing:x", "noAccount"
        QTest::newRow("ready to send") << true << true << "claude" << "你好" << 0 << true << "";
        // A draft made only of whitespace counts as blank.
        QTest::newRow("blank draft without attachments") << true << true << "claude" << " \n " << 0 << false << "";
        // An empty draft can still be sent when it has one attachment.
        QTest::newRow("empty draft with one attachment") << true << true << "claude" << "" << 1 << true << "";
        QTest::newRow("signed out") << true << false << "claude" << "x" << 0 << false << "signedOut:claude";
        QTest::newRow("tool missing") << true << true << "grok" << "x" << 0 << false << "engineMissing:grok";
        // Without host information nothing can be composed, yet no block is reported either.
        QTest::newRow("still loading") << false << true << "claude" << "x" << 0 << false << "";
    }

    void composer()
    {
        QFETCH(bool, withInfo);
        QFETCH(bool, signedIn);
        QFETCH(QString, engine);
        QFETCH(QString, draft);
        QFETCH(int, attachments);
        QFETCH(bool, canCompose);
        QFETCH(QString, block);
        TestEnvironment environment;
        Workspace w;
        selectHost(w, savedHost(pairing()));
        if (withInfo)
            WorkspaceTestAccess::setInfo(w, info(infoJson({accountJson("a1", engine, signedIn)}, "a1")));
        // The draft and attachment count decide only when both leading flags are false. Either
        // flag set refuses composing even with text and an attachment.
        QCOMPARE(w.canCompose(false, false, draft, attachments), canCompose);
        QVERIFY(!w.canCompose(true, false, QStringLiteral("x"), 1));
        QVERIFY(!w.canCompose(false, true, QStringLiteral("x"), 1));
        const auto blocked = w.composerBlock();
        QString text;
        // Flattens the block into the row's string form: the kind name, followed by the engine for
        // the two kinds other than noAccount.
        if (blocked)
            text = blocked->kind == ComposerBlock::Kind::noAccount ? QStringLiteral("noAccount")
                   : (blocked->kind == ComposerBlock::Kind::signedOut ? QStringLiteral("signedOut:")
                                                                      : QStringLiteral("engineMissing:")) +
                                                                            blocked->engine;
        QCOMPARE(text, block);
    }

    // No block is reported before the sync has had to wait. Once the feedback finishes with a
    // waiting message, the block is noAccount with an empty engine.
    void noAccountBlockOnceTheSyncWaits()
    {
        TestEnvironment environment;
        Workspace w;
        QVERIFY(!w.composerBlock());
        w.syncFeedback().finish(QStringLiteral("正在等待主机响应，请稍候"));
        QCOMPARE(w.composerBlock(), std::optional(ComposerBlock{ComposerBlock::Kind::noAccount, {}}));
        WorkspaceTestAccess::setInfo(w, info(infoJson({accountJson("a1", "grok")}, "a1")));
        selectHost(w, savedHost(pairing()));
        // Here the host's only account uses grok. The engine passed to composerBlock, "codex", is
        // the one the block names.
        QCOMPARE(w.composerBlock(QStringLiteral("codex"))->engine, QStringLiteral("codex"));
    }

    // Defaults::changed is counted to prove that remembering the same model twice writes only
    // once.
    void modelAndModeMemoryPerProfile()
    {
        TestEnvironment environment;
        QSignalSpy writes(&environment.defaults(), &Defaults::changed);
        {
            Workspace w;
            selectHost(w, savedHost(pairing()));
            QJsonObject info = infoJson({accountJson("a1"), accountJson("a2")}, "a1");
            // The claude capabilities offer full but not auto. The remembered full mode is
            // therefore usable in this workspace, but not in the second one below, whose
            // information has no capabilities.
            info.insert("capabilities", QJsonObject{{"claude", QJsonObject{{"permissionDefault", true},
                                                                           {"permissionAcceptEdits", true},
                                                                           {"planMode", true},
                                                                           {"permissionAuto", false},
                                                                           {"permissionFull", true}}}});
            WorkspaceTestAccess::setInfo(w, fixtures::info(info));
            ModelSelection selection;
            selection.model = QStringLiteral("opus");
            w.rememberModel(selection);
            w.rememberModel(selection);
            QCOMPARE(writes.count(), 1);
            // Before any mode is chosen, the notice equals the one computed from the supported
            // modes. Remembering a mode clears it.
            QCOMPARE(w.modeNotice(), permissionmode::notice(w.supportedPermissionModes(std::nullopt, std::nullopt)));
            w.rememberPermissionMode(PermissionMode::full);
            QVERIFY(!w.modeNotice());
            QCOMPARE(w.permissionMode(std::nullopt, std::nullopt), PermissionMode::full);
            // Asked with a single argument naming an unknown account, permissionMode answers with
            // the text "acceptEdits".
            QCOMPARE(w.permissionMode(QStringLiteral("nobody")), QStringLiteral("acceptEdits"));
            w.markModeNoticed(QStringLiteral("grok"));
            w.markModeNoticed(QStringLiteral("codex"));
            w.markModeNoticed(QStringLiteral("codex"));
            // The noticed engines are stored once each and read back as codex before grok,
            // although grok was marked first.
            QCOMPARE(environment.defaults().value("composer.modeNotices").toStringList(),
                     (QStringList{"codex", "grok"}));
        }
        // A new workspace reads the memory back; a mode the engine no longer
        // offers falls back.
        Workspace w;
        selectHost(w, savedHost(pairing()));
        WorkspaceTestAccess::setInfo(w, info(infoJson({accountJson("a1"), accountJson("a2")}, "a1")));
        QCOMPARE(w.modelSelection()->model, std::optional<QString>(QStringLiteral("opus")));
        const auto modes = w.supportedPermissionModes(std::nullopt, std::nullopt);
        QVERIFY(!modes.contains(PermissionMode::full));
        QCOMPARE(w.permissionMode(std::nullopt, std::nullopt), permissionmode::fallback(modes));
        // Another account on the same host has its own memory.
        HostBook other;
        // Binding the host to a2 switches to another profile, whose model memory is empty even
        // though a1's still holds opus.
        SavedHost bound = savedHost(pairing(), QStringLiteral("a2"));
        other.hosts = {bound};
        WorkspaceTestAccess::setBook(w, other);
        QVERIFY(!w.modelSelection());
    }
};

} // namespace testworkspacestate

// The test needs no GUI, so it runs under a core application.
QTEST_GUILESS_MAIN(testworkspacestate::TestWorkspaceState)
#include "TestWorkspaceState.moc"
