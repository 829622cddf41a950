// What a conversation screen of the window is composed with, on a workspace:
// the workspace as the screen reads it and the operations the window adds.
// They hold the workspace weakly: once it is gone each one answers as if
// nothing were selected (and the sanitizers catch any that still reaches
// the freed workspace), and opening a recovered conversation fails as
// cancelled instead of reporting it opened.
#include "Await.h"
#include "ExpectThrow.h"
#include "FocusInboxOf.h"
#include "LibraryOf.h"
#include "TestEnvironment.h"
#include "app/ConversationScreens.h"
#include "conversation/core/LiveConversationWorkspace.h"
#include "platform/CancellationError.h"
#include "workspace/Workspace.h"

#include <QSignalSpy>
#include <QTest>

namespace testconversationscreenoperations {

class TestConversationScreenOperations : public QObject
{
    Q_OBJECT

private slots:
    void answerNothingOnceTheWorkspaceIsGone()
    {
        TestEnvironment environment{Language::chinese};
        auto workspace = std::make_unique<Workspace>();
        LiveConversationWorkspace read(*workspace);
        const ConversationView::Operations operations =
            conversationscreens::operations(libraryOf(*workspace), focusInboxOf(*workspace));
        QSignalSpy infoChanged(&read, &ConversationWorkspace::infoChanged);
        workspace.reset();

        SavedHost host;
        host.pairing = Pairing(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("token"));
        const QString account = QStringLiteral("acct-1");

        QVERIFY(!read.isCurrent(host, account));
        QVERIFY(!read.account());
        QVERIFY(read.accounts().isEmpty());
        QVERIFY(!read.info());
        QVERIFY(!read.modelSelection());
        QCOMPARE(read.permissionMode(QStringLiteral("codex")), QStringLiteral("default"));
        QCOMPARE(read.accountPermissionMode(account), QStringLiteral("default"));
        (void)read.composerPermissionMode(QStringLiteral("codex"), std::nullopt);
        QVERIFY(!read.composerBlock(QStringLiteral("codex")));
        QVERIFY(read.supportedPermissionModes(QStringLiteral("codex")).isEmpty());
        read.rememberPermissionMode(PermissionMode::ask);
        QVERIFY(read.handoffTargets(account).isEmpty());
        // No selection: an approval's answer is refused, never sent unguarded.
        QVERIFY(!read.approvalSelection().host);
        await(read.openHandedOff(QStringLiteral("s"), account, std::nullopt, std::nullopt));
        QCOMPARE(infoChanged.size(), 0);

        QVERIFY(!operations.actions.focus->hasFocusInbox());
        QVERIFY(operations.actions.focus->items().isEmpty());
        operations.actions.focus->markViewed(Conversation());
        await(operations.actions.focus->mark(QStringLiteral("follow"), true, Conversation()));
        await(operations.actions.library->organize(LibraryChoice(), std::nullopt, host));
        QVERIFY(operations.actions.library->batchScope(QStringLiteral("s")) == BatchSessionScope::all());

        // The recovery centre reads the workspace itself, and finds it gone.
        QVERIFY(!operations.recovery.workspace);
    }
};

} // namespace testconversationscreenoperations

QTEST_MAIN(testconversationscreenoperations::TestConversationScreenOperations)
#include "TestConversationScreenOperations.moc"
