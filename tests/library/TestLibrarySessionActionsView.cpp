// The conversation menu: the handoff submenu only for an active
// conversation with another account to take it, one handoff at a time, and
// a failed handoff that shows "操作未完成" and frees the submenu again.
#include "LibraryViewFixture.h"
#include "library/SessionActionsMenu.h"
#include "model/HostError.h"

#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <qcoro/qcorosignal.h>

namespace testlibrarysessionactionsview {

using namespace hostfixture;
using namespace libraryview;

namespace {
// Lets a test decide when a handoff ends and how.
class Gate final : public QObject
{
    Q_OBJECT
public:
    // Counts the handoffs that reached the runner; the test reads it to show that a second trigger
    // during a running handoff started nothing.
    int runs = 0;
    // Read by the runner only after open fires, so setting it before emitting open decides whether
    // that resumed handoff throws HostError.
    bool fail = false;
signals:
    // Each running handoff co_awaits this signal, so it stays in progress until the test emits it.
    void open();
};

// Collects the object names of a menu's actions in order and skips separators, so a whole menu can
// be compared as one QStringList.
QStringList names(QMenu &menu)
{
    QStringList result;
    for (QAction *action : menu.actions())
        if (!action->isSeparator())
            result.append(action->objectName());
    return result;
}
} // namespace

class TestLibrarySessionActionsView : public QObject
{
    Q_OBJECT

private slots:
    // Shows that the handoff entry needs both halves of a provider and an unarchived conversation.
    void handoffOnlyWhereItCanRun()
    {
        HostFixture f;
        QWidget screen;
        const Conversation conversation = fixtures::conversation("c1");
        // No provider, or only half of one: no handoff.
        const auto targets = [](const QString &excluding) {
            // Offers the single target a2 only when a1 is the excluded account; for any other
            // account the list is empty.
            return excluding == "a1" ? QList<SessionHandoffTarget>{{"a2", "Codex"}}
                                     : QList<SessionHandoffTarget>{};
        };
        // Neither an empty provider nor one with targets but no runner adds the handoff entry;
        // both leave exactly rename, archive and delete.
        for (const sessionhandoff::Provider &missing :
             {sessionhandoff::Provider{}, sessionhandoff::Provider{targets, {}}}) {
            SessionActionsMenu bare(f.workspace, missing, &screen);
            QMenu plain;
            bare.fill(&plain, conversation, false, {});
            QCOMPARE(names(plain), (QStringList{"renameSession", "archiveSession", "deleteSession"}));
        }
        // A complete provider: the targets above plus a runner that finishes at once.
        SessionActionsMenu actions(f.workspace,
                                   {targets,
                                    [](Conversation, SessionHandoffTarget, SavedHost,
                                       HapticOperation) -> QCoro::Task<> { co_return; }},
                                   &screen);
        QMenu active;
        actions.fill(&active, conversation, false, {});
        // With a full provider and an active conversation, the handoff submenu is the first entry.
        QCOMPARE(names(active).first(), QStringLiteral("seamlessHandoff"));
        QMenu archived;
        // The true flag marks the conversation archived, and the handoff entry is left out.
        actions.fill(&archived, conversation, true, {});
        QVERIFY(!names(archived).contains("seamlessHandoff"));
    }

    void oneHandoffAtATimeAndFailureShown()
    {
        HostFixture f;
        Gate gate;
        const sessionhandoff::Provider handoff{
            [](const QString &) {
                return QList<SessionHandoffTarget>{{"a2", "Codex"}, {"a3", "Gemini"}};
            },
            [&gate](Conversation, SessionHandoffTarget, SavedHost, HapticOperation) -> QCoro::Task<> {
                // The count rises before the suspension, so a run counts even while it is still
                // waiting on the gate.
                ++gate.runs;
                co_await qCoro(&gate, &Gate::open);
                // Checked only after open fires, so the outcome is whatever the test set before
                // emitting.
                if (gate.fail)
                    throw HostError(QStringLiteral("接力失败"));
            }};
        QWidget screen;
        screen.show();
        SessionActionsMenu actions(f.workspace, handoff, &screen);
        const Conversation conversation = fixtures::conversation("c1");
        QMenu menu;
        actions.fill(&menu, conversation, false, {});
        // Starts the handoff to a2; the runner is now suspended on the gate, so handingOff stays
        // true.
        menu.findChild<QAction *>("handoffTarget-a2")->trigger();
        QVERIFY(actions.handingOff());
        // A second target while the first runs does nothing; the submenu is off.
        menu.findChild<QAction *>("handoffTarget-a3")->trigger();
        QCOMPARE(gate.runs, 1);
        QMenu again;
        // A menu filled while a handoff runs still has the submenu, but disabled.
        actions.fill(&again, conversation, false, {});
        QVERIFY(!again.findChild<QMenu *>("seamlessHandoff")->isEnabled());
        // Set before releasing the gate so the resumed handoff throws.
        gate.fail = true;
        QSignalSpy changed(&actions, &SessionActionsMenu::handingOffChanged);
        emit gate.open();
        // Retried while events are processed, since the throwing coroutine ends and clears the
        // handoff state only after resuming.
        QTRY_VERIFY(!actions.handingOff());
        QVERIFY(actions.handoffError());
        // The failure is shown as a dialog parented under the screen widget, titled with the
        // translated "操作未完成".
        auto *alert = screen.findChild<QDialog *>("handoffErrorDialog");
        QVERIFY(alert && alert->isVisible());
        QCOMPARE(alert->windowTitle(), L("操作未完成"));
        QMenu after;
        actions.fill(&after, conversation, false, {});
        // Once the failed handoff has ended, a freshly filled menu offers the submenu enabled
        // again.
        QVERIFY(after.findChild<QMenu *>("seamlessHandoff")->isEnabled());
        // The error stays until it is dismissed; showing the dialog alone does not clear it.
        actions.dismissHandoffError();
        QVERIFY(!actions.handoffError());
    }
};

} // namespace testlibrarysessionactionsview

// Expands to a main function that builds the application object and runs every private slot as a
// test.
QTEST_MAIN(testlibrarysessionactionsview::TestLibrarySessionActionsView)
#include "TestLibrarySessionActionsView.moc"
