// The application closes while a reply is still streaming into the open
// conversation: the window goes away whole, with nothing rebuilt under it.

#include "ApplicationWorld.h"
#include "TemporaryHome.h"
#include "conversation/ConversationView.h"
#include "conversation/core/ConversationComposerStore.h"
#include "conversation/core/ConversationScreenState.h"
#include "rounds/core/ConversationStreamingState.h"

#include <QAbstractButton>
#include <QPointer>
#include <QTest>

class TestClosingMidReply : public QObject
{
    Q_OBJECT

private slots:
    void closingWhileAReplyStreams_data()
    {
        QTest::addColumn<bool>("byItsWindow");
        QTest::newRow("the window is closed") << true;
        QTest::newRow("the application ends") << false;
    }

    void closingWhileAReplyStreams()
    {
        QFETCH(bool, byItsWindow);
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

        QPointer<ConversationView> watched(view);
        if (byItsWindow) {
            QVERIFY(world.app->chatWindow()->close());
            QCoreApplication::processEvents();
        }
        world.app.reset();
        QVERIFY(!watched);
    }
};

QTEST_MAIN(TestClosingMidReply)
#include "TestClosingMidReply.moc"
