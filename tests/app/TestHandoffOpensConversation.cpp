// A conversation handed off to another account of the same host opens in the
// window by itself: the account switch replaces the window's content, and the
// content that shows the target account must honour the request to open the
// new conversation (not the outgoing one, which would leave the welcome
// screen behind). Tried through Application against the stand-in host, which
// offers the accounts "demo" and "demo-b", from the thread screen's one-step
// handoff, the handoff sheet, the conversation menus' handoff and an
// automation's run of the other account; nothing here selects the
// conversation.
#include "Await.h"
#include "ConversationWindowProbes.h"
#include "ApplicationWorld.h"
#include "StandInHost.h"
#include "TestEnvironment.h"
#include "app/Application.h"
#include "window/MainWindow.h"
#include "window/WindowScreens.h"
#include "window/WelcomeView.h"
#include "window/MiddleView.h"
#include "automations/core/AutomationDetailModel.h"
#include "conversation/ConversationView.h"
#include "conversation/core/ConversationActions.h"
#include "handoff/HandoffSheet.h"
#include "handoff/core/HandoffSheetModel.h"
#include "library/SessionHandoff.h"
#include "outbox/HapticOperation.h"
#include "ui-kit/Look.h"
#include "workspace/Workspace.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QTest>
#include <QUuid>

namespace testhandoffopensconversation {

namespace {
struct HandoffOpensWorld : ApplicationWorld
{
    // Waits until the window shows, on its own, a conversation of "demo-b"
    // other than `source` in its main pane, with "demo-b" current and the
    // conversation selected; returns the thread screen, null otherwise.
    ConversationView *shownOnTarget(const QString &source)
    {
        ConversationView *view = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] {
                MiddleView *window = desktop();
                if (!window || !workspace().account() || workspace().account()->id != u"demo-b")
                    return false;
                view = conversationwindow::conversationView(window);
                return view && window->selection() && window->selection()->id != source &&
                       window->selection()->accountId == u"demo-b" &&
                       view->state().session().id == window->selection()->id;
            },
            30000);
        if (!shown) {
            MiddleView *window = desktop();
            qWarning() << "main pane:"
                       << (window && window->chatColumn() ? window->chatColumn()->objectName() : QString())
                       << "selection:"
                       << (window && window->selection() ? window->selection()->id : QString());
            return nullptr;
        }
        return view;
    }
};
} // namespace

class TestHandoffOpensConversation final : public QObject
{
    Q_OBJECT

private slots:
    void conversationScreenHandoffOpensTheNewConversation()
    {
        HandoffOpensWorld world;
        QVERIFY(world.start());
        ConversationView *view = world.openConversation();
        QVERIFY(view);
        const QString source = view->state().session().id;

        view->actions().runSeamlessHandoff(QStringLiteral("demo-b"), std::nullopt);

        ConversationView *opened = world.shownOnTarget(source);
        QVERIFY(opened);
        QVERIFY(!qobject_cast<WelcomeView *>(world.desktop()->chatColumn()));
        // The request was honoured, not left waiting for a later view.
        QCOMPARE(world.workspace().requestedSessionID(), std::nullopt);
        QVERIFY(opened->state().session().id != source);
    }

    void handoffSheetOpensTheNewConversation()
    {
        HandoffOpensWorld world;
        QVERIFY(world.start());
        ConversationView *view = world.openConversation();
        QVERIFY(view);
        const QString source = view->state().session().id;

        view->state().setShowsHandoff(true);
        HandoffSheet *sheet = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (sheet = view->findChild<HandoffSheet *>()) != nullptr && sheet->isVisible(); },
            30000));
        QVERIFY(QTest::qWaitFor([&] { return !sheet->model().loadingCheckpoint(); }, 30000));
        QCOMPARE(sheet->model().selectedAccountId(), QStringLiteral("demo-b"));
        QTest::mouseClick(sheet->findChild<QAbstractButton *>("handoffSubmit"), Qt::LeftButton);

        ConversationView *opened = world.shownOnTarget(source);
        QVERIFY(opened);
        QCOMPARE(world.desktop()->sheet(), std::nullopt);
        QCOMPARE(world.workspace().requestedSessionID(), std::nullopt);
    }

    // An automation of "demo-b" opens the conversation of its run from a
    // window on "demo": a conversation the host already lists.
    void automationRunOpensItsConversationOnTheOtherAccount()
    {
        HandoffOpensWorld world;
        QVERIFY(world.start());
        QVERIFY(world.workspace().account());
        QCOMPARE(world.workspace().account()->id, QStringLiteral("demo"));
        const QString session = world.finishedConversation(QStringLiteral("demo-b"));
        QVERIFY(!session.isEmpty());

        ScheduledTask task;
        task.id = QStringLiteral("nightly");
        task.title = QStringLiteral("夜间检查");
        task.accountId = QStringLiteral("demo-b");
        task.cwd = QDir::homePath();
        bool closed = false;
        AutomationDetailModel::Callbacks callbacks;
        callbacks.close = [&closed] { closed = true; };
        AutomationDetailModel detail(world.workspace(), *world.workspace().selected(), task, callbacks);
        AutomationRun run;
        run.runId = QStringLiteral("run-1");
        run.status = QStringLiteral("succeeded");
        run.sessionId = session;
        detail.open(run);

        ConversationView *opened = world.shownOnTarget(QString());
        QVERIFY(opened);
        QCOMPARE(world.desktop()->selection()->id, session);
        QVERIFY(QTest::qWaitFor([&] { return closed; }, 30000));
    }

    // The conversation menus' handoff, as the window composes it, opens the
    // result on the target account.
    void libraryMenuHandoffOpensTheNewConversation()
    {
        HandoffOpensWorld world;
        QVERIFY(world.start());
        ConversationView *view = world.openConversation();
        QVERIFY(view);
        const Conversation source = view->state().session();
        const WindowScreens::Handoff &handoff = world.desktop()->screens().handoff;
        QVERIFY(handoff);
        const sessionhandoff::Provider provider = handoff(world.workspace());
        QVERIFY(provider.available());
        const QList<SessionHandoffTarget> targets = provider.targets(source.accountId);
        const auto target = std::find_if(targets.cbegin(), targets.cend(),
                                         [](const SessionHandoffTarget &t) { return t.id == u"demo-b"; });
        QVERIFY(target != targets.cend());

        await(provider.run(source, *target, *world.workspace().selected(), HapticOperation()));

        QVERIFY(world.shownOnTarget(source.id));
        QCOMPARE(world.workspace().requestedSessionID(), std::nullopt);
    }
};

} // namespace testhandoffopensconversation

QTEST_MAIN(testhandoffopensconversation::TestHandoffOpensConversation)
#include "TestHandoffOpensConversation.moc"
