// The application closes while a reply is still streaming into the open
// conversation: the window goes away whole, with nothing rebuilt under it.
// A piece of the reply may have come in and not be shown yet when the
// application ends: the screen, hidden as its window is taken apart, takes
// the piece as read without building rows in a window that is going, and
// still keeps the round the reader was at.

#include "ApplicationWorld.h"
#include "TemporaryHome.h"
#include "conversation/ConversationView.h"
#include "compose/core/ConversationComposerStore.h"
#include "conversation/core/ConversationScreenState.h"
#include "platform/Defaults.h"
#include "rounds/core/ConversationScrollController.h"
#include "rounds/core/ConversationStreamingState.h"
#include "timeline/TimelineHost.h"

#include <QAbstractButton>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

namespace testclosingmidreply {

class TestClosingMidReply : public QObject
{
    Q_OBJECT

private slots:
    void closingWhileAReplyStreams_data()
    {
        QTest::addColumn<bool>("byItsWindow");
        // A piece of the reply has come in and the screen has not shown it
        // yet: a code block, which the list shows as a row of its own.
        QTest::addColumn<bool>("pieceUnshown");
        // The reader went up to the first round before the end.
        QTest::addColumn<bool>("readerUp");
        QTest::newRow("the window is closed") << true << false << false;
        QTest::newRow("the application ends") << false << false << false;
        QTest::newRow("the window is closed, a piece unshown") << true << true << false;
        QTest::newRow("the application ends, a piece unshown") << false << true << false;
        QTest::newRow("the application ends, a piece unshown, the reader up") << false << true << true;
    }

    void closingWhileAReplyStreams()
    {
        QFETCH(bool, byItsWindow);
        QFETCH(bool, pieceUnshown);
        QFETCH(bool, readerUp);
        TemporaryHome home;
        ApplicationWorld world({StandInHost::Options{}});
        QVERIFY(world.start());
        ConversationView *view = world.openConversation(QStringLiteral("demo"), home.path());
        QVERIFY(view);
        ConversationScreenState &s = view->state();
        const QString firstJob = s.latestJob()->id;
        auto *send = view->findChild<QAbstractButton *>(QStringLiteral("sendMessage"));
        QVERIFY(send);
        s.composerStore().setDraft(QStringLiteral("keep going [[demo:long]]"));
        QTRY_VERIFY(send->isEnabled());
        send->click();
        QTRY_VERIFY_WITH_TIMEOUT(s.latestJob()->id != firstJob && s.latestJob()->running(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(s.streamingState().displayedReply() &&
                                     s.streamingState().displayedReply()->text.contains(u"step 2"),
                                 30000);

        std::optional<QString> readRound;
        const QString roundKey = s.savedRoundKey();
        if (readerUp) {
            auto *list = view->findChild<ConversationTimelineHost *>(QStringLiteral("conversationTimeline"));
            QVERIFY(list);
            QTRY_VERIFY(list->verticalScrollBar()->maximum() > 0);
            list->setFocus();
            QTest::keyClick(list, Qt::Key_Home);
            QTRY_VERIFY(s.scrollController().visibleRoundID().has_value());
            readRound = s.scrollController().visibleRoundID();
            QVERIFY(!s.scrollController().follow());
            QCOMPARE(*readRound, s.rounds().first().id);
            // Not yet written: the position is written a moment after the
            // scrolling stops, or when the screen goes.
            QVERIFY(world.environment.defaults().string(roundKey) != readRound);
        }
        if (pieceUnshown) {
            // The piece as the stream would apply it; the pacer shows it
            // from its next tick on, which never comes.
            std::optional<Job::LiveReply> reply = s.streamingState().rawReply();
            QVERIFY(reply);
            reply->text += QStringLiteral("\n\n```sh\nmake check\n```\n");
            s.streamingState().update(reply, true, false);
            QVERIFY(!s.streamingState().pacer().displayedText().contains(u"make check"));
        }

        QPointer<ConversationView> watched(view);
        if (byItsWindow) {
            QVERIFY(world.app->chatWindow()->close());
            QCoreApplication::processEvents();
        }
        world.app.reset();
        QVERIFY(!watched);
        if (readerUp)
            QCOMPARE(world.environment.defaults().string(roundKey), readRound);
    }
};

} // namespace testclosingmidreply

QTEST_MAIN(testclosingmidreply::TestClosingMidReply)
#include "TestClosingMidReply.moc"
