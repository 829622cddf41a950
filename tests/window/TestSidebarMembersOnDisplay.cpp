// Sub-task conversations in the sidebar of the window as main builds it,
// against the stand-in host, on a real X desktop: a parent conversation's
// row carries the count of its members in a capsule, and the capsule shows
// and hides them under it, indented, with a real pointer, with keys the X
// server makes, and as a screen reader finds and presses it; each parent
// keeps its own state, in both perspectives and across a sync; a search
// lists every match flat. Pictures of the sidebar go to the build folder's
// "renders/sidebar-members".
#include "../workspace/HostFixture.h"
#include "../app/ApplicationWorld.h"
#include "DisplayInput.h"
#include "TemporaryHome.h"
#include "window/Sidebar.h"
#include "window/SidebarList.h"
#include "window/MiddleView.h"
#include "library/MemberMarks.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>

namespace testsidebarmembersondisplay {

using namespace hostfixture;

namespace {
QString hoursAgo(double hours)
{
    return QDateTime::currentDateTimeUtc().addSecs(qint64(-hours * 3600)).toString(Qt::ISODate);
}

QJsonObject conversation(const QString &id, const QString &title, double hours,
                         const QString &parent = QString())
{
    QJsonObject json =
        fixtures::conversationJson(id, QStringLiteral("demo"), QStringLiteral("/work/payments"));
    json.insert("title", title);
    json.insert("preview", title);
    json.insert("updatedAt", hoursAgo(hours));
    if (!parent.isEmpty())
        json.insert("parentId", parent);
    return json;
}

// A parent "p" with three sub-tasks, a parent "q" with one, and "x" alone.
QJsonArray listedConversations()
{
    return QJsonArray{conversation("x", QStringLiteral("修复登录跳转"), 0.5),
                      conversation("p", QStringLiteral("支付 API 重构"), 1),
                      conversation("m1", QStringLiteral("API 拆分：订单"), 3, "p"),
                      conversation("m2", QStringLiteral("API 测试补全"), 2.5, "p"),
                      conversation("m3", QStringLiteral("API 数据迁移"), 2, "p"),
                      conversation("q", QStringLiteral("发布清单整理"), 4),
                      conversation("r", QStringLiteral("发布说明草稿"), 5, "q")};
}

struct MembersWorld : ApplicationWorld
{
    MembersWorld() : ApplicationWorld({StandInHost::Options()}) {}

    // As main does, the window opens at once and the host is paired while it
    // shows; the host lists the conversations above on every read.
    bool open()
    {
        host.injectFaults({fault("GET", "sessions", bytes(indexJson(listedConversations())), 200, 0, 100000)});
        app->open(QStringLiteral("chat"));
        if (!QTest::qWaitForWindowActive(app->chatWindow(), 30000) ||
            !QTest::qWaitFor([&] { return workspace().ready(); }, 30000))
            return false;
        await(workspace().pair(host.pairing(), QStringLiteral("studio"), std::nullopt));
        await(workspace().sync(true));
        return QTest::qWaitFor([&] { return desktop() != nullptr && row(QStringLiteral("p")) >= 0; }, 10000);
    }

    SidebarListView *list() { return desktop()->sidebarWidget()->list(); }

    // One list without date headings, once the list shows it.
    void ungroup()
    {
        desktop()->setGrouping(SidebarGrouping::none);
        QTRY_VERIFY(std::none_of(
            list()->listModel()->entries().begin(), list()->listModel()->entries().end(),
            [](const SidebarEntry &entry) { return entry.kind == SidebarEntry::Kind::section; }));
    }
    const SidebarEntry *entry(int row) { return list()->listModel()->entry(row); }

    // The row of the conversation, -1 when it is not listed.
    int row(const QString &id)
    {
        const QList<SidebarEntry> &entries = list()->listModel()->entries();
        for (int row = 0; row < entries.size(); ++row)
            if (entries[row].conversation && entries[row].conversation->id == id)
                return row;
        return -1;
    }

    // The listed conversations, top to bottom, a member behind ">", a parent
    // with its capsule: "p[3+]" shown, "p[3-]" hidden.
    QStringList rows()
    {
        QStringList out;
        for (const SidebarEntry &entry : list()->listModel()->entries()) {
            if (!entry.conversation)
                continue;
            QString line = (entry.flags.member ? QStringLiteral(">") : QString()) + entry.conversation->id;
            if (entry.members > 0)
                line += QStringLiteral("[%1%2]")
                            .arg(entry.members)
                            .arg(entry.membersShown ? QStringLiteral("+") : QStringLiteral("-"));
            out.append(line);
        }
        return out;
    }

    QRect rowRect(const QString &id) { return list()->visualRect(list()->listModel()->index(row(id))); }
    QRect titleOf(const QString &id) { return SidebarListDelegate::titleRect(*entry(row(id)), rowRect(id)); }

    // The middle of the conversation's capsule on the screen.
    QPoint capsule(const QString &id)
    {
        const QRect rect = SidebarListDelegate::membersRect(*entry(row(id)), rowRect(id));
        return list()->viewport()->mapToGlobal(rect.center());
    }

    QString description(const QString &id)
    {
        return list()->listModel()->index(row(id)).data(Qt::AccessibleDescriptionRole).toString();
    }

    void picture(const QString &name)
    {
        const QString folder = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/sidebar-members");
        QDir().mkpath(folder);
        // At twice the pixels, as on a sharp screen, to see the capsule's detail.
        QWidget *sidebar = desktop()->sidebarWidget();
        QPixmap picture(sidebar->size() * 2);
        picture.setDevicePixelRatio(2);
        picture.fill(Qt::transparent);
        sidebar->render(&picture);
        picture.save(folder + u'/' + name + QStringLiteral(".png"));
    }
};

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

const QStringList collapsed{"x", "p[3-]", "q[1-]"};
const QStringList pShown{"x", "p[3+]", ">m1", ">m2", ">m3", "q[1-]"};
} // namespace

class TestSidebarMembersOnDisplay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

    void thePointerShowsAndHidesAParentsMembers()
    {
        DisplayInput input;
        QVERIFY(input.ready());
        TemporaryHome home;
        MembersWorld world;
        QVERIFY(world.open());
        world.ungroup();
        QTRY_COMPARE(world.rows(), collapsed);
        world.picture(QStringLiteral("collapsed"));
        // The capsule stands between the title and the time, clear of both.
        const QRect capsule =
            SidebarListDelegate::membersRect(*world.entry(world.row("p")), world.rowRect("p"));
        QVERIFY(capsule.left() > world.titleOf("p").right());
        QVERIFY(capsule.right() < world.rowRect("p").right() - 10);
        QCOMPARE(world.description("p"), MemberMarks::accessibleLabel(3, false));

        // The pointer over the capsule finds a control there, which a click
        // presses: the members show under their parent, oldest first,
        // indented; the other parent stays as it was, nothing is selected.
        input.moveTo(world.capsule("p"));
        QTRY_COMPARE(world.list()->membersRow(), std::optional<int>(world.row("p")));
        MemberMarks *marks = world.list()->membersButton();
        QVERIFY(marks->isVisible());
        QTRY_VERIFY(marks->underMouse());
        QCOMPARE(marks->objectName(), QStringLiteral("members-p"));
        QCOMPARE(marks->count(), 3);
        input.press();
        input.release();
        QTRY_COMPARE(world.rows(), pShown);
        QVERIFY(world.library().expandedParents().contains("p"));
        QVERIFY(!world.library().expandedParents().contains("q"));
        QVERIFY(!world.desktop()->selection());
        for (const QString member : {"m1", "m2", "m3"})
            QVERIFY(world.titleOf(member).left() > world.titleOf("p").left() + 15);
        QCOMPARE(world.titleOf("q").left(), world.titleOf("p").left());
        QCOMPARE(world.description("p"), MemberMarks::accessibleLabel(3, true));
        QCOMPARE(world.description("m1"), QString());
        world.picture(QStringLiteral("expanded"));

        // The other parent's capsule shows its own; a second press on the
        // first hides its members again.
        input.moveTo(world.capsule("q"));
        input.press();
        input.release();
        QTRY_COMPARE(world.rows(), (QStringList{"x", "p[3+]", ">m1", ">m2", ">m3", "q[1+]", ">r"}));
        input.moveTo(world.capsule("p"));
        input.press();
        input.release();
        QTRY_COMPARE(world.rows(), (QStringList{"x", "p[3-]", "q[1+]", ">r"}));

        // Each parent keeps its state through a sync and in the projects
        // perspective, where the project's rows nest the same way.
        await(world.workspace().sync(true));
        QCOMPARE(world.rows(), (QStringList{"x", "p[3-]", "q[1+]", ">r"}));
        world.desktop()->setPerspective(SidebarPerspective::projects);
        world.desktop()->toggleProject(world.library().projects().first());
        QTRY_VERIFY(world.row("p") >= 0 &&
                    world.entry(world.row("p"))->kind == SidebarEntry::Kind::projectSession);
        QTRY_COMPARE(world.rows(), (QStringList{"x", "p[3-]", "q[1+]", ">r"}));
        QVERIFY(world.titleOf("r").left() > world.titleOf("q").left() + 15);
        input.moveTo(world.capsule("p"));
        input.press();
        input.release();
        QTRY_COMPARE(world.rows(), (QStringList{"x", "p[3+]", ">m1", ">m2", ">m3", "q[1+]", ">r"}));
        input.moveTo(world.desktop()->sidebarWidget()->mapToGlobal(QPoint(150, 20))); // off the rows
        world.picture(QStringLiteral("projects-expanded"));
    }

    void theKeyboardAndAScreenReaderReachTheCapsule()
    {
        DisplayInput input;
        QVERIFY(input.ready());
        TemporaryHome home;
        MembersWorld world;
        QVERIFY(world.open());
        world.ungroup();
        QTRY_COMPARE(world.rows(), collapsed);
        SidebarListView *list = world.list();

        // Into the list from the search field, down to the parent.
        input.click(world.desktop()->sidebarWidget()->searchField());
        for (int i = 0; i < 20 && !list->hasFocus(); ++i)
            input.key(Qt::Key_Tab);
        QVERIFY(list->hasFocus());
        for (int i = 0; i < 10 && list->currentIndex().row() != world.row("p"); ++i)
            input.key(Qt::Key_Down);
        QCOMPARE(list->currentIndex().row(), world.row("p"));
        MemberMarks *marks = list->membersButton();
        QTRY_VERIFY(marks->isVisible());
        QCOMPARE(marks->parentID(), QStringLiteral("p"));

        // The right arrow moves to the capsule, Space shows the members and
        // the focus stays on it as the list is built again.
        input.key(Qt::Key_Right);
        QVERIFY(marks->hasFocus());
        input.key(Qt::Key_Space);
        QTRY_COMPARE(world.rows(), pShown);
        QTRY_VERIFY(marks->hasFocus());
        QCOMPARE(marks->parentID(), QStringLiteral("p"));
        QCOMPARE(marks->accessibleName(), MemberMarks::accessibleLabel(3, true));
        world.picture(QStringLiteral("keyboard-capsule"));
        // Return hides them; the left arrow goes back to the row, Down on to
        // the next, Tab from a parent row to its capsule again.
        input.key(Qt::Key_Return);
        QTRY_COMPARE(world.rows(), collapsed);
        QTRY_VERIFY(marks->hasFocus());
        input.key(Qt::Key_Left);
        QVERIFY(list->hasFocus());
        QCOMPARE(list->currentIndex().row(), world.row("p"));
        input.key(Qt::Key_Down);
        QCOMPARE(list->currentIndex().row(), world.row("q"));
        QTRY_COMPARE(marks->parentID(), QStringLiteral("q"));
        input.key(Qt::Key_Tab);
        QVERIFY(marks->hasFocus());
        input.key(Qt::Key_Return);
        QTRY_COMPARE(world.rows(), (QStringList{"x", "p[3-]", "q[1+]", ">r"}));
        input.key(Qt::Key_Up); // back into the list, one row up
        QVERIFY(list->hasFocus());
        QCOMPARE(list->currentIndex().row(), world.row("p"));

        // A screen reader: the capsule of the row it stands on is a button
        // named by what it does, expandable, collapsed; pressing it through
        // the accessibility interface shows the members and says so.
        QAccessible::setActive(true);
        QTRY_VERIFY(marks->isVisible() && marks->parentID() == u"p");
        QAccessibleInterface *access = QAccessible::queryAccessibleInterface(marks);
        QVERIFY(access);
        QCOMPARE(access->role(), QAccessible::Button);
        QCOMPARE(access->text(QAccessible::Name), MemberMarks::accessibleLabel(3, false));
        QCOMPARE(access->text(QAccessible::Description), QStringLiteral("支付 API 重构"));
        QVERIFY(access->state().expandable);
        QVERIFY(access->state().collapsed && !access->state().expanded);
        QVERIFY(access->actionInterface());
        QVERIFY(access->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        access->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(world.rows(), (QStringList{"x", "p[3+]", ">m1", ">m2", ">m3", "q[1+]", ">r"}));
        QTRY_VERIFY(marks->isVisible() && marks->parentID() == u"p");
        access = QAccessible::queryAccessibleInterface(marks);
        QVERIFY(access->state().expanded && !access->state().collapsed);
        QCOMPARE(access->text(QAccessible::Name), MemberMarks::accessibleLabel(3, true));
        // The row itself says what its capsule does.
        QAccessibleInterface *rows = QAccessible::queryAccessibleInterface(list);
        bool heard = false;
        for (int i = 0; i < rows->childCount(); ++i)
            if (QAccessibleInterface *child = rows->child(i);
                child && child->text(QAccessible::Name) == u"支付 API 重构") {
                QCOMPARE(child->text(QAccessible::Description), MemberMarks::accessibleLabel(3, true));
                heard = true;
            }
        QVERIFY(heard);
        QAccessible::setActive(false);
    }

    void aSearchListsEveryMatchFlat()
    {
        DisplayInput input;
        QVERIFY(input.ready());
        TemporaryHome home;
        MembersWorld world;
        QVERIFY(world.open());
        world.ungroup();
        world.library().toggleMembers(QStringLiteral("p"));
        QTRY_COMPARE(world.rows(), pShown);

        // Typed into the search field: the parent and its sub-tasks match,
        // each a row of its own, none indented, no capsule.
        QLineEdit *search = world.desktop()->sidebarWidget()->searchField();
        input.click(search);
        input.type(QStringLiteral("API"));
        QTRY_COMPARE(sorted(world.rows()), (QStringList{"m1", "m2", "m3", "p"}));
        for (const QString id : {"m1", "m2", "m3"})
            QCOMPARE(world.titleOf(id).left(), world.titleOf("p").left());
        QVERIFY(SidebarListDelegate::membersRect(*world.entry(world.row("p")), world.rowRect("p")).isEmpty());
        world.picture(QStringLiteral("search"));
        // A collapsed parent's sub-tasks are found as well.
        QSignalSpy rebuilt(world.list()->listModel(), &QAbstractItemModel::modelReset);
        world.library().toggleMembers(QStringLiteral("p"));
        QVERIFY(rebuilt.wait());
        QTRY_COMPARE(sorted(world.rows()), (QStringList{"m1", "m2", "m3", "p"}));

        // Cleared, the list nests again as each parent was left.
        search->selectAll();
        input.key(Qt::Key_Backspace);
        QTRY_COMPARE(world.rows(), collapsed);
        world.library().toggleMembers(QStringLiteral("p"));
        QTRY_COMPARE(world.rows(), pShown);

        // The same rows in the dark look.
        world.environment.defaults().set(QStringLiteral("app.appearance"), QStringLiteral("dark"));
        QApplication::setPalette(world.look.widgetPalette());
        QTRY_VERIFY(world.look.dark());
        QTRY_COMPARE(world.rows(), pShown);
        world.picture(QStringLiteral("expanded-dark"));
    }
};

} // namespace testsidebarmembersondisplay

QTEST_MAIN(testsidebarmembersondisplay::TestSidebarMembersOnDisplay)
#include "TestSidebarMembersOnDisplay.moc"
