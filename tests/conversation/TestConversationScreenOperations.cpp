// The operations a thread screen is composed with, filled from a workspace.
// They hold the workspace weakly: once it is gone each one answers as if
// nothing were selected (and the sanitizers catch any that still reaches
// the freed workspace), and opening a recovered conversation fails as
// cancelled instead of reporting it opened.
#include "Await.h"
#include "ExpectThrow.h"
#include "TestEnvironment.h"
#include "app/ConversationScreenOperations.h"
#include "platform/CancellationError.h"
#include "workspace/Workspace.h"

#include <QTest>

namespace testconversationscreenoperations {

class TestConversationScreenOperations : public QObject
{
    Q_OBJECT

private slots:
    void answerNothingOnceTheWorkspaceIsGone()
    {
        TestEnvironment environment{Language::chinese};
        auto workspace = std::make_unique<Workspace>(environment.defaults());
        const ConversationView::Operations operations = conversationscreenoperations::screen(*workspace);
        workspace.reset();

        SavedHost host;
        host.pairing = Pairing(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("token"));
        const QString account = QStringLiteral("acct-1");

        QVERIFY(!operations.sync.isCurrent(host, account));
        QVERIFY(!operations.sync.account());
        QVERIFY(!operations.actions.account());
        QVERIFY(!operations.account());
        QVERIFY(operations.accounts().isEmpty());
        QVERIFY(!operations.modelSelection());
        (void)operations.permissionMode(QStringLiteral("codex"), std::nullopt);
        QVERIFY(!operations.composerBlock(QStringLiteral("codex")));
        QVERIFY(operations.handoffTargets(account).isEmpty());
        operations.markFocusViewed(Conversation());

        QObject receiver;
        operations.watch(&receiver, [] { QFAIL("nothing is left to watch"); });
        await(operations.organize(LibraryChoice(), std::nullopt, host));

        QVERIFY(operations.recovery.accounts().isEmpty());
        QVERIFY(!operations.recovery.selection().host);
        EXPECT_THROW(CancellationError, cancelled,
                     await(operations.recovery.openSession(QStringLiteral("s1"), account, host)));
    }
};

} // namespace testconversationscreenoperations

QTEST_MAIN(testconversationscreenoperations::TestConversationScreenOperations)
#include "TestConversationScreenOperations.moc"
