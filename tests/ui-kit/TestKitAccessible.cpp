// What assistive technology holds of one of our own widgets once the widget
// has gone: a node that is invalid, answers empty and hands out no other
// node, however it is asked (a reader that kept it, an event handled late),
// where the toolkit's own answers would read through the widget that went.
// And a scroll area asked for a part by an index it counted before a scroll
// bar hid: no part past the last, where the toolkit's node read a pointer
// from beyond its list and the process went down looking it up.
#include "ui-kit/KitAccessible.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

namespace testkitaccessible {

namespace {
// A node held by its reader rather than by the toolkit's cache.
class HeldNode final : public KitAccessibleWidget
{
public:
    explicit HeldNode(QWidget *widget) : KitAccessibleWidget(widget, QAccessible::Button) {}
    ~HeldNode() = default;
    Q_DISABLE_COPY_MOVE(HeldNode)
};

// A scroll area of the application's own making, with no node of its own.
class OwnScrollArea final : public QAbstractScrollArea
{
    Q_OBJECT
};

// A scroll area of each kind, its vertical scroll bar shown while asked.
std::unique_ptr<QAbstractScrollArea> scrollArea(const QString &kind)
{
    std::unique_ptr<QAbstractScrollArea> area;
    if (kind == u"QScrollArea") {
        auto *scroll = new QScrollArea;
        auto *content = new QWidget;
        content->setMinimumSize(100, 2000);
        scroll->setWidget(content);
        area.reset(scroll);
    } else if (kind == u"QAbstractScrollArea") {
        area = std::make_unique<QAbstractScrollArea>();
    } else {
        area = std::make_unique<OwnScrollArea>();
    }
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->resize(200, 200);
    return area;
}
} // namespace

class TestKitAccessible : public QObject
{
    Q_OBJECT

private slots:
    void aNodeWhoseWidgetWentAnswersEmpty()
    {
        auto window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        auto *button = new QPushButton(QStringLiteral("Send"), window.get());
        button->setAccessibleName(QStringLiteral("Send"));
        auto *inside = new QLabel(QStringLiteral("inside"), button);
        layout->addWidget(button);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        HeldNode node(button);
        // While the widget lives, the node answers for it.
        QVERIFY(node.isValid());
        QCOMPARE(node.text(QAccessible::Name), QStringLiteral("Send"));
        QCOMPARE(node.childCount(), 1);
        QCOMPARE(node.child(0)->object(), inside);
        QCOMPARE(node.indexOfChild(node.child(0)), 0);
        QCOMPARE(node.parent()->object(), window.get());
        QVERIFY(node.rect().isValid());

        delete button;

        QVERIFY(!node.isValid());
        QCOMPARE(node.object(), nullptr);
        QCOMPARE(node.window(), nullptr);
        QCOMPARE(node.childCount(), 0);
        QCOMPARE(node.child(0), nullptr);
        QCOMPARE(node.indexOfChild(QAccessible::queryAccessibleInterface(window.get())), -1);
        QCOMPARE(node.parent(), nullptr);
        QCOMPARE(node.focusChild(), nullptr);
        QCOMPARE(node.childAt(10, 10), nullptr);
        QVERIFY(node.relations().isEmpty());
        QVERIFY(node.text(QAccessible::Name).isEmpty());
        QVERIFY(node.text(QAccessible::Description).isEmpty());
        node.setText(QAccessible::Name, QStringLiteral("late"));
        QVERIFY(node.rect().isNull());
        QVERIFY(node.state().invisible);
        QVERIFY(!node.foregroundColor().isValid());
        QVERIFY(!node.backgroundColor().isValid());
        QVERIFY(node.actionNames().isEmpty());
        QVERIFY(node.keyBindingsForAction(QAccessibleActionInterface::pressAction()).isEmpty());
        node.doAction(QAccessibleActionInterface::pressAction());
    }

    void aScrollAreaHandsOutNoPartPastItsLast_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a scroll area") << QStringLiteral("QScrollArea");
        QTest::newRow("a plain scroll area") << QStringLiteral("QAbstractScrollArea");
        QTest::newRow("one of the application's own") << QStringLiteral("OwnScrollArea");
    }
    void aScrollAreaHandsOutNoPartPastItsLast()
    {
        QFETCH(QString, kind);
        kitaccessible::install();
        std::unique_ptr<QAbstractScrollArea> area = scrollArea(kind);
        area->show();
        QVERIFY(QTest::qWaitForWindowExposed(area.get()));
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(area.get());
        QVERIFY(node);
        QCOMPARE(node->role(), QAccessible::Client);

        // The view and the scroll bar's holder, as a reader counts them.
        const int counted = node->childCount();
        QCOMPARE(counted, 2);
        QCOMPARE(node->child(0)->object(), area->viewport());
        QCOMPARE(node->child(1)->object(), area->verticalScrollBar()->parentWidget());
        QCOMPARE(node->indexOfChild(node->child(1)), 1);
        QCOMPARE(node->child(counted), nullptr);

        // The bar hides before the reader asks by the index it counted.
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        QTRY_VERIFY(!area->verticalScrollBar()->isVisible());
        QCOMPARE(node->childCount(), 1);
        for (int index = 1; index <= counted; ++index)
            QCOMPARE(node->child(index), nullptr);
        QCOMPARE(node->child(-1), nullptr);
        QCOMPARE(node->child(0)->object(), area->viewport());
    }
};

} // namespace testkitaccessible

QTEST_MAIN(testkitaccessible::TestKitAccessible)
#include "TestKitAccessible.moc"
