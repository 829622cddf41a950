// Tab walks the inbox sheet in reading order: the search, "完成", the hint,
// the filter chips, then each card with its chips and its menu, column by
// column on the board, and on into the drawer; Shift+Tab walks the same way
// back. Every stop has a name a screen reader can say, and no scroll area
// holds the focus on its way.
#include "FocusViewsWorld.h"
#include "focus/FocusBoard.h"
#include "focus/FocusInboxList.h"
#include "focus/FocusInboxSheet.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QtTest>

namespace testfocustaborder {

namespace {
// The widgets Tab (or Shift+Tab) reaches from `first` until it comes back.
QList<QWidget *> tabOrderWalk(QWidget *first, bool backwards = false)
{
    QList<QWidget *> chain;
    first->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 600; ++i) {
        QWidget *current = QApplication::focusWidget();
        if (!current || chain.contains(current))
            break;
        chain.append(current);
        QTest::keyClick(current, backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                        backwards ? Qt::ShiftModifier : Qt::NoModifier);
    }
    return chain;
}

QStringList tabOrderNames(const QList<QWidget *> &chain)
{
    QStringList names;
    for (QWidget *widget : chain)
        names.append(widget->objectName());
    return names;
}

void tabOrderEveryStopIsNamed(const QList<QWidget *> &chain)
{
    for (QWidget *widget : chain) {
        QVERIFY2(!widget->accessibleName().isEmpty(), qPrintable(widget->objectName()));
        QVERIFY2(!qobject_cast<QAbstractScrollArea *>(widget), qPrintable(widget->objectName()));
    }
}

const QStringList tabOrderCards = {
    QStringLiteral("focusItem-showcase-question"),   QStringLiteral("copyOption-showcase-question"),
    QStringLiteral("copyOption-showcase-question"),  QStringLiteral("copyQuestion-showcase-question"),
    QStringLiteral("focusDone-showcase-question"),   QStringLiteral("openRemote-showcase-question"),
    QStringLiteral("focusMenu-showcase-question"),   QStringLiteral("focusItem-showcase-held"),
    QStringLiteral("focusPrimary-showcase-held"),    QStringLiteral("focusMenu-showcase-held"),
    QStringLiteral("focusItem-showcase-read"),       QStringLiteral("focusPrimary-showcase-read"),
    QStringLiteral("focusDone-showcase-read"),       QStringLiteral("focusSecondary-showcase-read"),
    QStringLiteral("focusMenu-showcase-read"),       QStringLiteral("focusItem-showcase-running"),
    QStringLiteral("focusPrimary-showcase-running"), QStringLiteral("focusDone-showcase-running"),
    QStringLiteral("focusMenu-showcase-running"),
};
} // namespace

class TestFocusTabOrder : public QObject
{
    Q_OBJECT

private slots:
    void tabWalksTheSheetInReadingOrder_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QStringList>("expected");
        const QStringList head = {QStringLiteral("focusSearch"), QStringLiteral("focusInboxDone"),
                                  QStringLiteral("focusHintDismiss")};
        // "放着" is empty, so its chip is off and Tab passes it.
        const QStringList filters = {QStringLiteral("focusFilter-all"), QStringLiteral("focusFilter-you"),
                                     QStringLiteral("focusFilter-running")};
        QTest::newRow("list") << 700
                              << head + filters + tabOrderCards +
                                     QStringList{QStringLiteral("focusSection-settled")};
        QTest::newRow("board") << 1180
                               << head + tabOrderCards + QStringList{QStringLiteral("focusColumn-settled")};
    }
    void tabWalksTheSheetInReadingOrder()
    {
        QFETCH(int, width);
        QFETCH(QStringList, expected);
        FocusViewsWorld world;
        FocusInboxSheet sheet(world.env(nullptr), [] {});
        sheet.resize(width, 760);
        sheet.show();
        sheet.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        QTRY_VERIFY_WITH_TIMEOUT(sheet.showsBoard()
                                     ? sheet.board()->card(QStringLiteral("demo:showcase-running")) != nullptr
                                     : sheet.list()->card(QStringLiteral("demo:showcase-running")) != nullptr,
                                 30000);
        auto *search = sheet.findChild<QWidget *>(QStringLiteral("focusSearch"));
        QVERIFY(search);
        const QList<QWidget *> forward = tabOrderWalk(search);
        QCOMPARE(tabOrderNames(forward), expected);
        tabOrderEveryStopIsNamed(forward);
        // Shift+Tab: the same stops the other way round.
        QList<QWidget *> backward = tabOrderWalk(search, true);
        QCOMPARE(backward.size(), forward.size());
        std::reverse(backward.begin() + 1, backward.end());
        QCOMPARE(backward, forward);
    }

    // The list moves on with Tab into the opened drawer, card by card, and
    // from its last card back out of the sheet's list.
    void tabGoesOnIntoTheOpenDrawer()
    {
        FocusViewsWorld world;
        FocusInboxSheet sheet(world.env(nullptr), [] {});
        sheet.resize(700, 760);
        sheet.show();
        sheet.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        QTRY_VERIFY_WITH_TIMEOUT(sheet.list()->card(QStringLiteral("demo:showcase-running")) != nullptr,
                                 30000);
        auto *drawer = sheet.findChild<QAbstractButton *>(QStringLiteral("focusSection-settled"));
        QVERIFY(drawer);
        drawer->setFocus(Qt::TabFocusReason);
        QTest::keyClick(drawer, Qt::Key_Space);
        // The drawer redraws open, and the keyboard stays on its header.
        QAbstractButton *header = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((header = qobject_cast<QAbstractButton *>(QApplication::focusWidget())) &&
                                     header->objectName() == QStringLiteral("focusSection-settled") &&
                                     header->accessibleDescription() == QString::fromUtf8("已展开"),
                                 30000);
        const QList<QWidget *> chain = tabOrderWalk(header);
        tabOrderEveryStopIsNamed(chain);
        // After the header come the settled cards, every one of them, and
        // then the walk goes back to the search at the top.
        auto *search = sheet.findChild<QWidget *>(QStringLiteral("focusSearch"));
        const qsizetype back = chain.indexOf(search);
        QVERIFY(back > 1);
        QStringList reached;
        for (QWidget *widget : chain.mid(1, back - 1)) {
            if (widget->objectName().startsWith(QStringLiteral("focusItem-")))
                reached.append(widget->objectName());
        }
        QStringList drawn;
        for (auto *card : sheet.list()->findChildren<QWidget *>()) {
            if (card->objectName().startsWith(QStringLiteral("focusItem-")) && card->isVisible())
                drawn.append(card->objectName());
        }
        QCOMPARE(reached.size() + 4, drawn.size());
        QVERIFY(!reached.contains(QStringLiteral("focusItem-showcase-read")));
    }
};

} // namespace testfocustaborder

QTEST_MAIN(testfocustaborder::TestFocusTabOrder)
#include "TestFocusTabOrder.moc"
