// The archived list against the stand-in host: sections and search, the
// recovery line, the menu of an archived and of a recently deleted row, a
// restored conversation that was open, the refresh while shown, pictures.
#include "Await.h"
#include "LibraryViewFixture.h"
#include "library/ArchivedList.h"
#include "library/LibraryConfirmationView.h"
#include "ui-kit/PopupMenus.h"
#include "library/core/ConversationLibrary.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace testarchivedlist {

using namespace hostfixture;
using namespace libraryview;

namespace {
// A recently deleted conversation: one in /work/old that also carries the recoverUntil value the
// list shows as the row's last day.
QJsonObject deleted(const QString &id, const QString &title)
{
    QJsonObject json = conversation(id, title, QStringLiteral("/work/old"));
    json.insert("recoverUntil", "2026-02-01T10:00:00Z");
    return json;
}

// A child still on screen: rows of an older search are hidden before they go.
template <class T> T *shown(QWidget &parent, const QString &name)
{
    // Rows added to a shown list appear once the queued show has run.
    QCoreApplication::processEvents();
    // Returns the first child of that name that is visible relative to parent, so hidden leftovers
    // are skipped and nullptr means none is on screen.
    for (T *child : parent.findChildren<T *>(name))
        if (child->isVisibleTo(&parent))
            return child;
    return nullptr;
}

// Shows the list and waits up to 20 s for its first refresh; the spy exists before show() so a
// refresh set off by showing is caught.
void show(ArchivedList &list)
{
    QSignalSpy refreshed(&list, &ArchivedList::refreshed);
    list.show();
    QVERIFY(refreshed.wait(20000));
}

// The menu the row's "…" button opens, clicked.
QMenu *openedMenu(ArchivedList &list, const QString &id)
{
    // The options button is found by the row's id; a row without one gives no menu.
    auto *more = list.findChild<QToolButton *>("archivedOptions-" + id);
    if (!more)
        return nullptr;
    // click() runs the button's handler at once, and popupmenus::attached is then asked for the
    // menu tied to that button.
    more->click();
    return popupmenus::attached(more);
}

// Lists the object names of the row menu's items, separators left out, or the single entry "(no
// menu)" when the row has no options button, so a comparison fails with a readable value.
QStringList menuItems(ArchivedList &list, const QString &id)
{
    QMenu *menu = openedMenu(list, id);
    if (!menu)
        return {"(no menu)"};
    QStringList names;
    for (QAction *action : menu->actions())
        if (!action->isSeparator())
            names.append(action->objectName());
    // The menu is closed so it does not stay open over the later steps.
    menu->close();
    return names;
}
} // namespace

// Each test builds its own HostFixture and ConversationLibrary, so no host answers or list state
// carry from one test to the next.
class TestArchivedList : public QObject
{
    Q_OBJECT

private slots:
    void sectionsSearchAndEmptyTitles()
    {
        HostFixture f;
        ConversationLibrary library(f.workspace);
        // No active sessions: archived z1 and z2, and deleted d1; only z2 lives in /work/beta,
        // which the search below picks out.
        answerLists(
            f, {}, QJsonArray{conversation("z1", "部署脚本"), conversation("z2", "Alpha 评审", "/work/beta")},
            QJsonArray{deleted("d1", "旧的实验")});
        ArchivedList list(library, f.saved);
        show(list);
        QVERIFY(shown<QLabel>(list, "archivedSection-deleted"));
        QVERIFY(shown<QLabel>(list, "archivedSection-archived"));
        // The recently deleted section comes first.
        QVERIFY(shown<QLabel>(list, "archivedSection-deleted")->y() <
                shown<QLabel>(list, "archivedSection-archived")->y());
        // Only recently deleted rows carry a recoverUntil label, so d1 has one and archived z1 has
        // none.
        QVERIFY(list.findChild<QLabel *>("recoverUntil-d1")->text().startsWith(L("可恢复至 ")));
        QVERIFY(!list.findChild<QLabel *>("recoverUntil-z1"));
        // A search by project name keeps that project's conversations only.
        list.findChild<QLineEdit *>("archivedSearch")->setText("BETA");
        // "BETA" matches z2's folder /work/beta regardless of case; d1 in /work/old drops out, and
        // the deleted section goes with it.
        QVERIFY(!shown<QLabel>(list, "archivedSection-deleted"));
        QVERIFY(shown<QWidget>(list, "archivedRow-z2"));
        QVERIFY(!shown<QWidget>(list, "archivedRow-z1"));
        // A search that matches nothing swaps the rows for the empty state with its no-match
        // wording.
        list.findChild<QLineEdit *>("archivedSearch")->setText("nothing like it");
        QCOMPARE(list.findChild<QLabel *>("emptyStateTitle")->text(), L("没有匹配的会话"));
    }

    // With every list empty, the empty state shows its no-archived wording rather than the
    // no-match one.
    void emptyLists()
    {
        HostFixture f;
        ConversationLibrary library(f.workspace);
        answerLists(f, {});
        ArchivedList list(library, f.saved);
        show(list);
        QVERIFY(list.findChild<QWidget *>("emptyState")->isVisible());
        QCOMPARE(list.findChild<QLabel *>("emptyStateTitle")->text(), L("暂无归档会话"));
    }

    // An archived row offers rename, restore and delete; a deleted row offers restore alone.
    void menusOfArchivedAndDeletedRows()
    {
        HostFixture f;
        ConversationLibrary library(f.workspace);
        answerLists(f, {}, QJsonArray{conversation("z1", "部署脚本")}, QJsonArray{deleted("d1", "旧的实验")});
        ArchivedList list(library, f.saved);
        show(list);
        QCOMPARE(menuItems(list, "z1"), (QStringList{"renameSession", "restoreSession", "deleteSession"}));
        QCOMPARE(menuItems(list, "d1"), QStringList{"restoreSession"});
        // The deleted one's "恢复会话" recovers it through the host.
        QMenu *menu = openedMenu(list, "d1");
        QVERIFY(menu);
        // The first item, restore, on a deleted row opens a confirmation whose action is recover,
        // not restore.
        menu->actions().first()->trigger();
        LibraryConfirmationView *confirmation = list.libraryConfirmation();
        QCOMPARE(confirmation->state().item->action, LibraryChoice::Action::recover);
        QCOMPARE(confirmation->dialog()->objectName(), QStringLiteral("libraryConfirmDialog"));
        QSignalSpy settled(confirmation, &LibraryConfirmationView::settled);
        // Clicking the confirm button sends PUT library; settled marks the round trip done before
        // the body is read.
        QTest::mouseClick(confirmation->dialog()->findChild<QAbstractButton *>("libraryConfirmAction"),
                          Qt::LeftButton);
        QVERIFY(settled.wait(20000));
        // The host's last PUT library body names the recover action and d1's key.
        QCOMPARE(f.host.lastBody("PUT library").value("action").toString(), QStringLiteral("recover"));
        QCOMPARE(f.host.lastBody("PUT library").value("key").toString(), QStringLiteral("d1"));
    }

    void restoredOpenConversationReturnsToTheList()
    {
        HostFixture f;
        ConversationLibrary library(f.workspace);
        // z1 is archived for one answer only (times 1), so the next list can drop it.
        answerLists(f, {}, QJsonArray{conversation("z1", "部署脚本")}, {}, 1);
        // The opener builds an empty page named thread-<id>, so the test can find what a row click
        // opened.
        const auto open = [](const Conversation &c, const SavedHost &, QWidget *parent) {
            auto *page = new QWidget(parent);
            page->setObjectName("thread-" + c.id);
            return page;
        };
        ArchivedList list(library, f.saved, {}, open);
        show(list);
        // Clicking z1's row opens it inside the list through the opener above.
        QTest::mouseClick(list.findChild<QAbstractButton *>("archivedRow-z1"), Qt::LeftButton);
        QVERIFY(list.opened());
        QVERIFY(list.findChild<QWidget *>("thread-z1"));
        // The next list no longer holds it: the screen goes back to the list.
        answerLists(f, QJsonArray{conversation("z1", "部署脚本")}, {}, {}, 50);
        await(f.workspace.sync(true));
        // Once z1 has left the archived list, the list closes its open page by itself; QTRY polls
        // until it has.
        QTRY_VERIFY(!list.opened());
        // The page may linger hidden until it is deleted, so either absence or invisibility
        // passes.
        QVERIFY(!list.findChild<QWidget *>("thread-z1") ||
                !list.findChild<QWidget *>("thread-z1")->isVisible());
    }

    // The fixture's clock is stepped by hand, so the 4 s interval is crossed exactly rather than
    // waited out.
    void refreshesEveryFourSecondsWhileShown()
    {
        HostFixture f;
        ConversationLibrary library(f.workspace);
        answerLists(f, {});
        ArchivedList list(library, f.saved);
        show(list);
        QCOMPARE(list.refreshes(), 1);
        QSignalSpy refreshed(&list, &ArchivedList::refreshed);
        // 3.9 s is just short of the 4 s interval: the count stays at 1.
        f.clock.advance(3.9);
        QCOMPARE(list.refreshes(), 1);
        // Another 0.2 s brings the total to 4.1 s, past the interval, so a second refresh comes.
        f.clock.advance(0.2);
        QVERIFY(refreshed.wait(20000));
        QCOMPARE(list.refreshes(), 2);
        // Hidden, the list stops refreshing: 10 s more leave the count at 2.
        list.hide();
        f.clock.advance(10);
        QCOMPARE(list.refreshes(), 2);
    }

    // Each picture is taken once light and once dark.
    void pictures_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    // Renders the list in Chinese with the chosen theme, saves the picture and checks its size,
    // colours and where each part lies.
    void pictures()
    {
        QFETCH(bool, dark);
        HostFixture f;
        ConversationLibrary library(f.workspace);
        f.environment.localization().setLanguage(Language::chinese);
        SharedLook look;
        look.theme.setDark(dark);
        answerLists(f, {},
                    QJsonArray{conversation("z1", "部署脚本整理", "/work/ops"),
                               conversation("z2", "评审登录流程的改动", "/work/relay-desktop")},
                    QJsonArray{deleted("d1", "尝试新的缓存策略")});
        ArchivedList list(library, f.saved);
        show(list);
        using namespace picturechecks;
        const Look &ink = look.look;
        const QImage picture = savePicture(list, QStringLiteral("archived-list"), dark);
        PICTURE_CHECK(size(picture, list.size()));
        // Two pixels in from the top-left corner, the picture must show the look's page colour.
        PICTURE_CHECK(colourAt(picture, QPoint(2, 2), ink.color(&Ink::page)));
        auto *title = shownChild(list, "archivedTitle");
        PICTURE_CHECK(shownInside(list, title, "the title"));
        PICTURE_CHECK(inkOf(picture, list, title, ink.color(&Ink::text), "the title"));
        PICTURE_CHECK(shownInside(list, shownChild(list, "archivedDone"), "the done button"));
        PICTURE_CHECK(shownInside(list, shownChild(list, "archivedSearch"), "the search field"));
        // Both archived rows and the recently deleted one with its last day.
        for (const char *id : {"z1", "z2", "d1"}) {
            auto *row = shownChild(list, QStringLiteral("archivedRow-") + id);
            PICTURE_CHECK(shownInside(list, row, QStringLiteral("the row of ") + id));
            PICTURE_CHECK(
                inkOf(picture, list, row, ink.color(&Ink::text), QStringLiteral("the row of ") + id));
            PICTURE_CHECK(shownInside(list, shownChild(list, QStringLiteral("archivedOptions-") + id),
                                      QStringLiteral("the options of ") + id));
        }
        PICTURE_CHECK(shownInside(list, shownChild(list, "recoverUntil-d1"), "the last day of d1"));
        // Below the last row the list's own page shows, not the palette's
        // window colour behind the scrolled rows.
        PICTURE_CHECK(colourAt(picture, QPoint(2, list.height() - 3), ink.color(&Ink::page)));
    }
};

} // namespace testarchivedlist

// QTEST_MAIN supplies main, which runs every private slot of the test class in turn.
QTEST_MAIN(testarchivedlist::TestArchivedList)
#include "TestArchivedList.moc"
