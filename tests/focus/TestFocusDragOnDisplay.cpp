// A board card dragged with a real pointer on an X desktop, while a host
// reply that lands mid-drag takes the card off the board: the drag runs a
// loop of its own, in which the reply is read and the board rebuilt; the
// card leaves the board, and the drag ends without touching what is gone.
#include "DisplayInput.h"
#include "FocusViewsWorld.h"
#include "focus/FocusBoard.h"
#include "focus/FocusCard.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

namespace testfocusdragondisplay {

class TestFocusDragOnDisplay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

    void aCardTakenAwayMidDragEndsTheDragSafely()
    {
        DisplayInput input;
        QVERIFY(input.ready());
        FocusViewsWorld world(false);
        world.answerInbox(readInbox(QJsonArray{readCard(1, QStringLiteral("Sort the photos")),
                                               readCard(2, QStringLiteral("Tidy the logs"))}));
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        FocusErrorText error;
        auto *board = new FocusBoard(world.env(&error), &window);
        layout->addWidget(board);
        window.resize(1100, 700);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTRY_VERIFY_WITH_TIMEOUT(
            board->card(QStringLiteral("a1:s1")) && board->card(QStringLiteral("a1:s1"))->isVisible(), 30000);
        QPointer<FocusCard> card = board->card(QStringLiteral("a1:s1"));
        const QPoint start = card->mainButton()->mapToGlobal(card->mainButton()->rect().center());

        // Once the drag runs: the host's next inbox no longer has the card,
        // the board reads it, and only then is the pointer let go.
        bool dragged = false;
        bool removed = false;
        QTimer during;
        during.setInterval(10);
        connect(&during, &QTimer::timeout, [&] {
            if (!card || !card->dragging())
                return;
            during.stop();
            dragged = true;
            world.answerInbox(readInbox(QJsonArray{readCard(2, QStringLiteral("Tidy the logs"))}));
            // The board's rebuild and whatever it leaves for later.
            removed = QTest::qWaitFor([&] { return !board->card(QStringLiteral("a1:s1")); }, 30000);
            for (int turn = 0; turn < 4; ++turn)
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QTest::qWait(0);
            input.release();
        });
        during.start();
        input.moveTo(start);
        input.press();
        // Far enough to start the drag; its loop runs inside this move.
        input.moveTo(start + QPoint(40, 30));
        input.moveTo(start + QPoint(80, 60));
        QTRY_VERIFY_WITH_TIMEOUT(dragged, 30000);
        QVERIFY(removed);
        QTRY_VERIFY_WITH_TIMEOUT(!QGuiApplication::mouseButtons().testFlag(Qt::LeftButton), 30000);
        // The card is gone once its drag has ended; the other one stays.
        QTRY_VERIFY_WITH_TIMEOUT(!card, 30000);
        QVERIFY(board->card(QStringLiteral("a1:s2")));
        QVERIFY(board->card(QStringLiteral("a1:s2"))->isVisible());
    }
};

} // namespace testfocusdragondisplay

QTEST_MAIN(testfocusdragondisplay::TestFocusDragOnDisplay)
#include "TestFocusDragOnDisplay.moc"
