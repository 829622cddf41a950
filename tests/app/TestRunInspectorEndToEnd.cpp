// The run inspector of the main window against the stand-in host: opened
// from the conversation's toolbar, it follows the conversation's runs while
// it stays open (a running turn's progress, a stop, a later turn's calls)
// without being built again, and keeps the panes the user opened.
#include "ConversationWindowProbes.h"
#include "TemporaryHome.h"
#include "window/ConversationPane.h"
#include "window/WindowColumns.h"
#include "window/WelcomeView.h"
#include "runs/RunInspector.h"
#include "runs/RunProgressLabel.h"
#include "compose/core/ConversationComposerStore.h"
#include "ui-kit/Counts.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QToolButton>

namespace testruninspectorendtoend {

using namespace conversationwindow;

namespace {
QString status(RunInspector *inspector)
{
    auto *label = inspector->findChild<QLabel *>(QStringLiteral("runInspectorStatus"));
    return label ? label->text() : QString();
}

QString callCount(RunInspector *inspector)
{
    auto *badge = inspector->findChild<QWidget *>(QStringLiteral("paneCount-calls"));
    auto *count = badge ? badge->findChild<LiveCount *>() : nullptr;
    return count ? count->valueText() : QString();
}

bool running(ConversationView *view)
{
    return view->state().latestJob() && view->state().latestJob()->running();
}
} // namespace

class TestRunInspectorEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void theWindowsInspectorFollowsTheRuns()
    {
        TemporaryHome home;
        WindowWorld world;
        MainWindow *chat = nullptr;
        std::unique_ptr<QMainWindow> window;
        MiddleView *desktop = world.showWorkspace(QSize(1400, 860), window, chat);
        QVERIFY(desktop);
        QVERIFY(QTest::qWaitForWindowActive(window.get()));

        // A first conversation runs to its end.
        ConversationView *view = startConversation(desktop, home.path(), QStringLiteral("第一条消息"));
        QVERIFY(view);

        // The toolbar opens the window's inspector on the finished run.
        auto *toggle = desktop->findChild<QToolButton *>(QStringLiteral("inspectorToggle"));
        QVERIFY(toggle);
        QTRY_VERIFY(toggle->isVisible());
        toggle->click();
        QPointer<RunInspector> inspector;
        QTRY_VERIFY((inspector = desktop->findChild<RunInspector *>()) != nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(status(inspector), QStringLiteral("执行完成"), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(callCount(inspector), QStringLiteral("1"), 30000);
        inspector->setExpanded(QStringLiteral("calls"), true);

        // A long turn: while it runs, its progress stands in the header.
        auto *send = view->findChild<QAbstractButton *>(QStringLiteral("sendMessage"));
        QVERIFY(send);
        view->state().composerStore().setDraft(QStringLiteral("慢慢来 [[demo:long]]"));
        QTRY_VERIFY(send->isEnabled());
        send->click();
        QTRY_VERIFY_WITH_TIMEOUT(running(view), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(inspector->findChild<RunProgressLabel *>(), 30000);
        QVERIFY(status(inspector).isEmpty());

        // Stopped from the composer, whose empty main button stops the
        // round: the header says so.
        QVERIFY(view->state().composerStore().draft().isEmpty());
        QTRY_VERIFY(send->isEnabled() && send->accessibleName() == QStringLiteral("停止执行"));
        send->click();
        QTRY_VERIFY_WITH_TIMEOUT(!running(view), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(status(inspector), QStringLiteral("已停止"), 30000);
        QVERIFY(!inspector->findChild<RunProgressLabel *>());

        // A later turn records its call: the count follows.
        view->state().composerStore().setDraft(QStringLiteral("第三条消息"));
        QTRY_VERIFY(send->isEnabled());
        send->click();
        QTRY_VERIFY_WITH_TIMEOUT(!running(view) && status(inspector) == QStringLiteral("执行完成") &&
                                     callCount(inspector) == QStringLiteral("2"),
                                 30000);
        // The same panel all along, with the pane the user opened.
        QCOMPARE(desktop->findChild<RunInspector *>(), inspector.data());
        QVERIFY(inspector->isExpanded(QStringLiteral("calls")));
        QCOMPARE(inspector->findChild<QWidget *>(QStringLiteral("paneBody-calls"))
                     ->findChildren<QLabel *>(QStringLiteral("callPreview"))
                     .size(),
                 2);
    }
};

} // namespace testruninspectorendtoend

QTEST_MAIN(testruninspectorendtoend::TestRunInspectorEndToEnd)
#include "TestRunInspectorEndToEnd.moc"
