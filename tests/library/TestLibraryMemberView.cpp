// The sub-task capsule and the member indent: no capsule without members,
// the count and label, a press that shows the members and flips the label,
// and the arrow only for member rows.
#include "LibraryViewFixture.h"
#include "library/MemberMarks.h"
#include "library/core/ConversationLibrary.h"
#include "workspace/Workspace.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>

namespace testlibrarymemberview {

using namespace hostfixture;
using namespace libraryview;

namespace {
Conversation member(const QString &id, const QString &parent)
{
    Conversation c = fixtures::conversation(id);
    c.parentId = parent;
    return c;
}
} // namespace

class TestLibraryMemberView : public QObject
{
    Q_OBJECT

private slots:
    void capsuleCountsAndToggles()
    {
        HostFixture f;
        ConversationLibrary library(f.workspace);
        const Conversation parent = fixtures::conversation("p");
        const QList<Conversation> list{parent, member("m1", "p"), member("m2", "p"), member("m3", "p"),
                                       fixtures::conversation("q")};
        MemberMarks marks(library, parent, list);
        marks.show();
        QCOMPARE(marks.count(), 3);
        QCOMPARE(marks.objectName(), QStringLiteral("members-p"));
        QCOMPARE(marks.accessibleName(), L("展开 {0} 个子任务", "3"));
        QTest::mouseClick(&marks, Qt::LeftButton);
        QVERIFY(library.expandedParents().contains("p"));
        QCOMPARE(marks.accessibleName(), L("收起 {0} 个子任务", "3"));
        // The workspace's tree now lists the members right after their parent.
        QStringList ids;
        for (const Conversation &c : library.nested(list))
            ids.append(c.id);
        QCOMPARE(ids, (QStringList{"p", "m1", "m2", "m3", "q"}));
        QTest::mouseClick(&marks, Qt::LeftButton);
        QVERIFY(!library.expandedParents().contains("p"));
    }

    // As a screen reader reads and presses it: a button named by what a
    // press does, expandable, collapsed or expanded; put on another parent
    // it reads that parent's.
    void screenReaderHearsAndPressesIt()
    {
        HostFixture f;
        ConversationLibrary library(f.workspace);
        const Conversation parent = fixtures::conversation("p");
        const QList<Conversation> list{parent, member("m1", "p"), member("m2", "p"),
                                       fixtures::conversation("q"), member("r", "q")};
        MemberMarks marks(library, parent, list);
        marks.show();
        QAccessibleInterface *access = QAccessible::queryAccessibleInterface(&marks);
        QVERIFY(access);
        QCOMPARE(access->role(), QAccessible::Button);
        QCOMPARE(access->text(QAccessible::Name), L("展开 {0} 个子任务", "2"));
        QVERIFY(access->state().expandable);
        QVERIFY(access->state().collapsed && !access->state().expanded);
        QAccessibleActionInterface *actions = access->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        actions->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(library.expandedParents().contains("p"));
        QVERIFY(access->state().expanded && !access->state().collapsed);
        QCOMPARE(access->text(QAccessible::Name), L("收起 {0} 个子任务", "2"));
        // Another's toggle does not touch it.
        library.toggleMembers("q");
        QVERIFY(access->state().expanded);

        marks.retarget("q", 1);
        QCOMPARE(marks.objectName(), QStringLiteral("members-q"));
        QCOMPARE(access->text(QAccessible::Name), L("收起 {0} 个子任务", "1"));
        actions->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(!library.expandedParents().contains("q"));
        QVERIFY(library.expandedParents().contains("p"));
        QVERIFY(access->state().collapsed);
    }

    // In a row as the library puts it, a capsule without members stays
    // hidden once the row shows: the text beside it keeps the whole width
    // (a shown capsule, even of no size, takes the row's spacing).
    void noMembersTakesNoSpace()
    {
        HostFixture f;
        ConversationLibrary library(f.workspace);
        const Conversation lonely = fixtures::conversation("q");
        QWidget row;
        auto *line = new QHBoxLayout(&row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto *title = new QLabel(QStringLiteral("q"), &row);
        line->addWidget(title, 1);
        auto *marks = new MemberMarks(library, lonely, {lonely}, &row);
        line->addWidget(marks);
        row.resize(300, 40);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QCOMPARE(marks->count(), 0);
        QVERIFY(marks->isHidden());
        QCOMPARE(marks->sizeHint(), QSize(0, 0));
        QCOMPARE(title->width(), row.width());
    }

    void indentOnlyForMembers()
    {
        TestEnvironment environment;
        QWidget page;
        QWidget *memberRow = memberIndent(new QWidget, true, &page);
        QWidget *topRow = memberIndent(new QWidget, false, &page);
        QVERIFY(memberRow->findChild<QWidget *>("memberArrow"));
        QVERIFY(!topRow->findChild<QWidget *>("memberArrow"));
    }
};

} // namespace testlibrarymemberview

QTEST_MAIN(testlibrarymemberview::TestLibraryMemberView)
#include "TestLibraryMemberView.moc"
