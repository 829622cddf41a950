// A conversation dragged in the sidebar's custom order with a real pointer on
// an X desktop, in the application as main builds it against the stand-in
// host, while a sync that lands mid-drag takes that conversation off the
// list: the drag runs a loop of its own, in which the sync is read and the
// list's entries are built again. The drag ends without touching what is
// gone, the drop on another row moves nothing, and the list goes on. Or
// another host is paired, or another account chosen, mid-drag: the window
// keeps the list the drag runs in until the pointer lets go, and only then
// shows the other host or account.
#include "../app/ApplicationWorld.h"
#include "DisplayInput.h"
#include "TemporaryHome.h"
#include "window/Sidebar.h"
#include "window/SidebarList.h"
#include "window/MiddleView.h"
#include "library/core/SidebarArrangement.h"

#include <QDrag>
#include <QGuiApplication>
#include <QJsonObject>
#include <QPointer>
#include <QTest>
#include <QTimer>

namespace testsidebardragondisplay {

namespace {
struct SidebarDragWorld : ApplicationWorld
{
    explicit SidebarDragWorld(std::initializer_list<StandInHost::Options> hosts = {StandInHost::Options()})
        : ApplicationWorld(hosts)
    {}

    // As main does, the window opens at once, and the host is paired while
    // it shows.
    bool open()
    {
        return openOnDisplay();
    }

    SidebarListView *list() { return desktop() ? desktop()->sidebarWidget()->list() : nullptr; }

    // The row of the conversation in the list, -1 when it is not listed.
    int row(const QString &id)
    {
        const QList<SidebarEntry> &entries = list()->listModel()->entries();
        for (int row = 0; row < entries.size(); ++row)
            if (entries[row].conversation && entries[row].conversation->id == id)
                return row;
        return -1;
    }

    // The middle of the conversation's row on the screen.
    QPoint middleOf(const QString &id)
    {
        SidebarListView *view = list();
        const QRect rect = view->visualRect(view->listModel()->index(row(id)));
        return view->viewport()->mapToGlobal(rect.center());
    }
};
} // namespace

class TestSidebarDragOnDisplay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

    void aConversationSyncedAwayMidDragEndsTheDragSafely()
    {
        DisplayInput input;
        QVERIFY(input.ready());
        TemporaryHome home;
        SidebarDragWorld world;
        QVERIFY(world.open());
        const QString dragged = world.finishedConversation();
        const QString target = world.finishedConversation();
        QVERIFY(!dragged.isEmpty() && !target.isEmpty());
        await(world.workspace().sync(true));
        world.desktop()->setSort(SidebarSort::custom);
        QTRY_VERIFY_WITH_TIMEOUT(world.row(dragged) >= 0 && world.row(target) >= 0, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(world.list()->listModel()->entry(world.row(dragged))->flags.draggable,
                                 10000);
        const QPoint start = world.middleOf(dragged);

        // Once the drag runs: the conversation is archived on the host, a
        // sync reads it and the list drops its row; only then does the
        // pointer move over the other row and let go there.
        bool during = false;
        bool removed = false;
        int writes = -1;
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, [&] {
            if (!world.list()->findChild<QDrag *>())
                return;
            poll.stop();
            during = true;
            const QJsonObject body{
                {"accountId", world.host.demoAccount()}, {"key", dragged}, {"action", "archive"}};
            world.host.call("PUT", QStringLiteral("library"), body);
            writes = world.host.requestCount(QStringLiteral("PUT library"));
            await(world.workspace().sync(true));
            removed = QTest::qWaitFor([&] { return world.row(dragged) < 0; }, 30000);
            // Whatever the rebuild left for later is done with too.
            for (int turn = 0; turn < 4; ++turn)
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (world.row(target) >= 0)
                input.moveTo(world.middleOf(target) + QPoint(0, -4));
            input.release();
        });
        poll.start();
        input.moveTo(start);
        input.press();
        // Far enough to start the drag; its loop runs inside these moves.
        input.moveTo(start + QPoint(0, 8));
        input.moveTo(start + QPoint(0, 16));
        QTRY_VERIFY_WITH_TIMEOUT(during, 30000);
        QVERIFY(removed);
        QTRY_VERIFY_WITH_TIMEOUT(!QGuiApplication::mouseButtons().testFlag(Qt::LeftButton), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!world.list()->findChild<QDrag *>(), 30000);

        // Nothing moved: no position was written for the conversation that
        // went, and no insertion line is left over the rows.
        QCOMPARE(world.host.requestCount(QStringLiteral("PUT library")), writes);
        QVERIFY(!world.list()->dropTarget());
        QVERIFY(world.row(target) >= 0);
        QVERIFY(world.row(dragged) < 0);
    }

    void anotherHostOrAccountMidDragWaitsForTheDragToEnd_data()
    {
        QTest::addColumn<bool>("pairsAHost");
        QTest::newRow("a second host is paired") << true;
        QTest::newRow("the account is switched") << false;
    }

    void anotherHostOrAccountMidDragWaitsForTheDragToEnd()
    {
        QFETCH(bool, pairsAHost);
        DisplayInput input;
        QVERIFY(input.ready());
        TemporaryHome home;
        SidebarDragWorld world({appworld::twoAccounts(), StandInHost::Options()});
        QVERIFY(world.open());
        const QString dragged = world.finishedConversation();
        const QString target = world.finishedConversation();
        QVERIFY(!dragged.isEmpty() && !target.isEmpty());
        await(world.workspace().sync(true));
        world.desktop()->setSort(SidebarSort::custom);
        QTRY_VERIFY_WITH_TIMEOUT(world.row(dragged) >= 0 && world.row(target) >= 0, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(world.list()->listModel()->entry(world.row(dragged))->flags.draggable,
                                 10000);
        const QPoint start = world.middleOf(dragged);
        const QString before = world.workspace().selected()->contextID();
        const QPointer<MiddleView> dragging(world.desktop());
        const QPointer<SidebarListView> list(world.list());
        const int writes = world.host.requestCount(QStringLiteral("PUT library"));

        // Once the drag runs: the other host or account becomes the
        // workspace's, and whatever that leaves for later is done with; only
        // then does the pointer move over the other row and let go there.
        bool during = false;
        bool switched = false;
        bool keptMidDrag = false;
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, [&] {
            if (!list || !list->findChild<QDrag *>())
                return;
            poll.stop();
            during = true;
            if (pairsAHost)
                await(world.workspace().pair(world.hosts.at(1).pairing(), QStringLiteral("second"),
                                             std::nullopt));
            else
                world.workspace().selectAccount(QStringLiteral("demo-b"), *world.workspace().selected());
            switched = world.workspace().selected() && world.workspace().selected()->contextID() != before;
            // The drag's own loop does the same on its next turns.
            for (int turn = 0; turn < 4; ++turn)
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            keptMidDrag = dragging && list && world.desktop() == dragging.data() && list->isVisible();
            // The pointer goes on moving, over the other row while the
            // list shows it, before it lets go.
            input.moveTo(start + QPoint(0, 24));
            if (list && world.row(target) >= 0)
                input.moveTo(world.middleOf(target) + QPoint(0, -4));
            input.release();
        });
        poll.start();
        input.moveTo(start);
        input.press();
        // Far enough to start the drag; its loop runs inside these moves.
        input.moveTo(start + QPoint(0, 8));
        input.moveTo(start + QPoint(0, 16));
        QTRY_VERIFY_WITH_TIMEOUT(during, 30000);
        QVERIFY(switched);
        QTRY_VERIFY_WITH_TIMEOUT(!QGuiApplication::mouseButtons().testFlag(Qt::LeftButton), 30000);
        QVERIFY(keptMidDrag);

        // Once the drag has ended the window shows the other host or
        // account, in a view of its own; the list the drag ran in is gone.
        QTRY_VERIFY_WITH_TIMEOUT(world.desktop() && world.desktop() != dragging.data() &&
                                     world.desktop()->host().contextID() ==
                                         world.workspace().selected()->contextID(),
                                 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!dragging, 30000);
        QVERIFY(world.desktop()->isVisible());
        // The drop landed in a list of a host or account no longer the
        // workspace's: nothing was written to the first host's order.
        QCOMPARE(world.host.requestCount(QStringLiteral("PUT library")), writes);
    }
};

} // namespace testsidebardragondisplay

QTEST_MAIN(testsidebardragondisplay::TestSidebarDragOnDisplay)
#include "TestSidebarDragOnDisplay.moc"
