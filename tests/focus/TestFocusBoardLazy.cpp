// A long column of the board builds its first cards at once and the rest
// when they scroll into view, each from the inbox as it is then: a reply
// that changed a card still waiting shows in the card built for it.
#include "FocusViewsWorld.h"
#include "focus/FocusBoard.h"
#include "focus/FocusCard.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

namespace testfocusboardlazy {

namespace {
// `count` cards in the column "you"; card `changed` with another title.
QByteArray lazyInbox(int count, int changed = -1)
{
    QJsonArray read;
    for (int i = 0; i < count; ++i)
        read.append(
            readCard(i, QStringLiteral("Conversation %1").arg(i) + (i == changed ? u" *"_qs : QString())));
    return readInbox(read);
}

int lazyBuiltCards(QWidget &column)
{
    int built = 0;
    for (auto *card : column.findChildren<FocusCard *>())
        built += card->isVisibleTo(&column) ? 1 : 0;
    return built;
}
} // namespace

class TestFocusBoardLazy : public QObject
{
    Q_OBJECT

private slots:
    void aLongColumnBuildsItsCardsAsTheyComeIntoView()
    {
        FocusViewsWorld world(false);
        world.answerInbox(lazyInbox(60));
        QVERIFY(world.inbox.state().focus() && world.inbox.state().focus()->is138());
        FocusErrorText error;
        FocusBoard board(world.env(&error));
        board.resize(1180, 720);
        board.show();
        QWidget *column = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((column = board.findChild<QWidget *>(u"focusBoardColumn-you"_qs)), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(board.card(u"a1:s0"_qs), 30000);
        QCoreApplication::processEvents();
        const int first = lazyBuiltCards(*column);
        QVERIFY2(first >= 3 && first < 60, qPrintable(QString::number(first)));
        QVERIFY(!board.card(u"a1:s59"_qs));
        QVERIFY(!column->findChildren<QWidget *>(u"focusCardSlot"_qs).isEmpty());

        // A reply changes the last card while it still waits.
        world.answerInbox(lazyInbox(60, 59));
        QCoreApplication::processEvents();
        QVERIFY(!board.card(u"a1:s59"_qs));

        // Scrolled to the end, the column builds what comes into view.
        auto *scroll = column->findChild<QScrollArea *>(u"focusColumnScroll"_qs);
        QVERIFY(scroll);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                return board.card(u"a1:s59"_qs) != nullptr;
            }(),
            30000);
        QCOMPARE(board.card(u"a1:s59"_qs)->item().session.title, u"Conversation 59 *"_qs);
        QVERIFY(lazyBuiltCards(*column) > first);
        // Cards sit in the order of the column.
        QTRY_VERIFY_WITH_TIMEOUT(board.card(u"a1:s58"_qs), 30000);
        FocusCard *before = board.card(u"a1:s58"_qs);
        FocusCard *last = board.card(u"a1:s59"_qs);
        QCOMPARE(before->parentWidget(), last->parentWidget());
        QLayout *cards = last->parentWidget()->layout();
        QVERIFY(cards->indexOf(before) >= 0);
        QVERIFY(cards->indexOf(before) < cards->indexOf(last));
    }
};

} // namespace testfocusboardlazy

QTEST_MAIN(testfocusboardlazy::TestFocusBoardLazy)
#include "TestFocusBoardLazy.moc"
