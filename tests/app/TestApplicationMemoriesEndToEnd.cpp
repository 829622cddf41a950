// What the screens remember beyond themselves belongs to the application as
// main builds it, which hands it down through its composition: a
// conversation's prepared transcript, the composer's model list, the run
// inspector's summary and an account's usage end up in the application's own
// memories, a conversation opened again starts from them, and a notification
// posted on the application's own object reaches its window.

#include "ApplicationWorld.h"
#include "TemporaryHome.h"
#include "accounts/UsageSheet.h"
#include "accounts/core/UsageLoader.h"
#include "window/ApplicationState.h"
#include "window/core/SheetKinds.h"
#include "compose/ModelControls.h"
#include "compose/core/ModelControlsRules.h"
#include "conversation/ConversationView.h"
#include "conversation/core/ConversationScreenState.h"
#include "runs/RunInspector.h"

#include <QTest>
#include <QToolButton>

namespace testapplicationmemoriesendtoend {

class TestApplicationMemoriesEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void theApplicationKeepsWhatItsScreensRemember()
    {
        TemporaryHome home;
        ApplicationWorld world;
        QVERIFY(world.start());
        ApplicationState &state = world.app->state();
        ConversationMemories &memories = state.conversations;

        // The conversation screen works on the application's memories: its
        // prepared transcript is kept in the application's warm cache.
        ConversationView *view = world.openConversation(QStringLiteral("demo"), home.path());
        QVERIFY(view);
        QCOMPARE(&view->memories(), &memories);
        const QString first = view->state().session().id;
        const QString firstKey = view->state().warmKey();
        QVERIFY(memories.warmTranscripts.lookup(firstKey).has_value());

        // The composer's model controls keep the host's list in the
        // application's memory: it is there without another read from disk.
        ModelControls *controls = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (controls = view->findChild<ModelControls *>(QStringLiteral("composerModelControls"))) &&
                controls->model().state().fetchedCatalog.has_value(),
            30000);
        const QString listKey = modelcontrols::listKey(controls->model().inputs());
        const int reads = memories.modelLists.diskReads();
        QVERIFY(memories.modelLists.list(listKey).has_value());
        QCOMPARE(memories.modelLists.diskReads(), reads);

        // The window's run inspector summarises the run in the application's
        // memo.
        const int computed = memories.inspections.computations();
        auto *toggle = world.desktop()->findChild<QToolButton *>(QStringLiteral("inspectorToggle"));
        QVERIFY(toggle);
        QTRY_VERIFY(toggle->isVisible());
        toggle->click();
        QTRY_VERIFY_WITH_TIMEOUT(world.desktop()->findChild<RunInspector *>() != nullptr, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(memories.inspections.computations() > computed, 10000);

        // Another conversation, then the first again: the screen built anew
        // starts from what the application kept of it.
        const QString second = world.finishedConversation(QStringLiteral("demo"), home.path());
        QVERIFY(!second.isEmpty());
        world.selectConversation(second);
        QTRY_VERIFY_WITH_TIMEOUT((view = conversationwindow::conversationView(world.desktop())) &&
                                     view->state().session().id == second,
                                 30000);
        world.selectConversation(first);
        QTRY_VERIFY_WITH_TIMEOUT((view = conversationwindow::conversationView(world.desktop())) &&
                                     view->state().session().id == first,
                                 30000);
        QVERIFY(view->state().openedWarm());
        QVERIFY(memories.warmTranscripts.lookup(firstKey).has_value());

        // The plan and usage sheet keeps the account's reply in the
        // application's recent usage.
        const SavedHost host = *world.workspace().selected();
        const QString account = world.workspace().account()->id;
        QVERIFY(!state.recentUsage.value(host, account));
        world.desktop()->setSheet(SheetKind::usage);
        UsageSheet *sheet = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((sheet = world.app->chatWindow()->findChild<UsageSheet *>()) != nullptr, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(sheet->loader().usage().has_value(), 30000);
        QVERIFY(state.recentUsage.value(host, account).has_value());
        world.desktop()->setSheet(std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(world.desktop()->sheet(), std::nullopt, 10000);

        // The settings command is posted on the application's notifications,
        // which the window hears.
        state.notifications.postOpenSettings();
        QTRY_COMPARE_WITH_TIMEOUT(world.desktop()->sheet(), std::optional(SheetKind::settings), 10000);
    }
};

} // namespace testapplicationmemoriesendtoend

QTEST_MAIN(testapplicationmemoriesendtoend::TestApplicationMemoriesEndToEnd)
#include "TestApplicationMemoriesEndToEnd.moc"
