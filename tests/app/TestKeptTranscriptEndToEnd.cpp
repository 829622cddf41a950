// A conversation the window has read once opens again from the copy the
// application kept of its transcript, with no answer from the host: the
// window opens it against the stand-in host, the host stops, and the
// application is built anew on the same storage (its memory and the warm
// screens emptied, as a new process would find them).
#include "Await.h"
#include "ConversationWindowProbes.h"
#include "ApplicationWorld.h"
#include "TemporaryHome.h"
#include "conversation/ConversationView.h"
#include "host-client/TranscriptCache.h"
#include "storage/TranscriptDiskCache.h"
#include "workspace/ConversationWarmCache.h"
#include "workspace/Workspace.h"

#include <QDir>
#include <QJsonObject>
#include <QMainWindow>
#include <QTest>

namespace testkepttranscriptendtoend {

namespace {
struct KeptCopyHome
{
    TemporaryHome home;
};

struct KeptCopyWorld : KeptCopyHome, ApplicationWorld
{
    // The application as a new process would build it on the same storage:
    // nothing held in memory from the last one.
    void relaunch()
    {
        app.reset();
        TranscriptCache::clearMemory();
        app = std::make_unique<Application>();
        app->setStartsMonitor(false);
    }

    // Opens the chat window, active, once the workspace has restored.
    bool openWindow()
    {
        if (!QTest::qWaitFor([&] { return workspace().ready(); }, 30000))
            return false;
        app->open(QStringLiteral("chat"));
        QMainWindow *window = app->chatWindow();
        window->resize(1200, 800);
        window->activateWindow();
        return QTest::qWaitForWindowActive(window) &&
               QTest::qWaitFor([&] { return desktop() != nullptr; }, 10000);
    }

    // Opens the window on the restored workspace and selects `conversation`
    // there, as a click in the sidebar would; the thread screen once it
    // shows that conversation's transcript, null otherwise.
    ConversationView *reopen(const Conversation &conversation)
    {
        if (!openWindow())
            return nullptr;
        desktop()->select(conversation, false);
        ConversationView *view = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] {
                view = conversationwindow::conversationView(desktop());
                return view && view->state().session().id == conversation.id &&
                       view->state().transcript().has_value();
            },
            30000);
        return shown ? view : nullptr;
    }

    // The files of the transcripts kept on disk.
    QStringList keptFiles() const
    {
        return QDir(home.support() + QStringLiteral("/PrivateRecords/") + TranscriptDiskCache::group)
            .entryList(QDir::Files);
    }
};
} // namespace

class TestKeptTranscriptEndToEnd final : public QObject
{
    Q_OBJECT

private slots:
    void conversationOpensFromItsKeptCopyWhileTheHostIsAway()
    {
        KeptCopyWorld world;
        QVERIFY(world.keptFiles().isEmpty());
        QVERIFY(world.start());
        ConversationView *view = world.openConversation();
        QVERIFY(view);
        const Conversation conversation = view->state().session();
        const Transcript read = *view->state().transcript();
        QVERIFY(!read.turns.isEmpty());
        // Every transcript read is kept, on disk as well.
        TranscriptCache::waitForWrites();
        QTRY_VERIFY_WITH_TIMEOUT(!world.keptFiles().isEmpty(), 10000);

        world.host.stop();
        world.relaunch();
        view = world.reopen(conversation);
        QVERIFY(view);
        QCOMPARE(view->state().transcript()->id, read.id);
        QCOMPARE(view->state().transcript()->turns, read.turns);
    }

    void aKeptCopyShowsBeforeTheHostAnswersAndOnlyForItsConversation()
    {
        // The host is up but slow: a conversation read before shows its kept
        // copy while the host holds its read; one never read shows nothing
        // (not the other one's copy) until its own read comes in.
        KeptCopyWorld world;
        QVERIFY(world.start());
        ConversationView *view = world.openConversation();
        QVERIFY(view);
        const Conversation read = view->state().session();
        const Transcript readTranscript = *view->state().transcript();
        const QString other = world.finishedConversation();
        QVERIFY(!other.isEmpty());
        await(world.workspace().sync(true));
        std::optional<Conversation> unread;
        for (const Conversation &listed : world.workspace().sessions())
            if (listed.id == other)
                unread = listed;
        QVERIFY(unread);
        TranscriptCache::waitForWrites();

        world.relaunch();
        const QString readPath = u"sessions/demo/"_qs + read.id;
        const QString unreadPath = u"sessions/demo/"_qs + other;
        world.host.injectFaults({QJsonObject{{"method", "GET"}, {"path", readPath}, {"delayMs", 5000}},
                                 QJsonObject{{"method", "GET"}, {"path", unreadPath}, {"delayMs", 5000}}});
        view = world.reopen(read);
        QVERIFY(view);
        // What shows is the kept copy: no read of the host is on screen yet.
        QCOMPARE(view->state().sync().shownTranscriptRead, 0);
        QCOMPARE(view->state().transcript()->turns, readTranscript.turns);

        const int readsBefore = world.host.requestCount(u"GET "_qs + unreadPath);
        world.desktop()->select(*unread, false);
        QTRY_VERIFY_WITH_TIMEOUT((view = conversationwindow::conversationView(world.desktop())) != nullptr &&
                                     view->state().session().id == other,
                                 30000);
        // Its read has gone out (after the look for a kept copy) and the
        // host holds it: nothing shows meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(world.host.requestCount(u"GET "_qs + unreadPath) > readsBefore, 30000);
        QVERIFY(!view->state().transcript().has_value());
        QTRY_VERIFY_WITH_TIMEOUT(view->state().transcript().has_value(), 30000);
        QCOMPARE(view->state().transcript()->id, other);
    }
};

} // namespace testkepttranscriptendtoend

QTEST_MAIN(testkepttranscriptendtoend::TestKeptTranscriptEndToEnd)
#include "TestKeptTranscriptEndToEnd.moc"
