// What the conversation screen tells beyond itself, and where its bottom
// goes, each redrawn from its own state: the owner is handed the run
// snapshot when the run changes and not when the draft does; the
// conversation counts as read once it is seen at rest, and again only when
// there is more to read or a run has ended; the bottom follows new queued
// messages, approvals and prompts while the reader is there, and stays put
// once they scrolled away or while they select text. The screen runs
// against a host that answers nothing and a clock that stands still.
#include "ConversationScreenOn.h"
#include "ConversationScreenSample.h"
#include "FocusInboxOf.h"
#include "LibraryOf.h"
#include "OfflinePort.h"
#include "SettleWork.h"
#include "SharedClock.h"
#include "SharedLook.h"
#include "TestEnvironment.h"
#include "compose/core/ConversationComposerStore.h"
#include "conversation/ConversationView.h"
#include "conversation/core/ConversationMemories.h"
#include "platform/Clock.h"
#include "rounds/core/ConversationScrollController.h"
#include "rounds/core/PreparedTranscript.h"
#include "workspace/Workspace.h"

#include <QSignalSpy>
#include <QTest>

namespace testconversationscreentells {

namespace {
// A focus inbox that counts the conversations seen at rest.
class CountsViews final : public ConversationFocusPort
{
public:
    explicit CountsViews(int &viewed) : m_viewed(viewed) {}
    void markViewed(const Conversation &) override { ++m_viewed; }

private:
    int &m_viewed;
};

using conversationsample::conversation;
using conversationsample::job;
using conversationsample::turn;

Transcript tellsTranscript(int turns)
{
    Transcript t;
    t.title = QStringLiteral("整理构建脚本");
    for (int i = 0; i < turns; ++i)
        t.turns.append(turn(QStringLiteral("t%1").arg(i),
                            i % 2 ? QStringLiteral("assistant") : QStringLiteral("user"),
                            QStringLiteral("第 %1 段").arg(i)));
    return t;
}

QueuedMessage tellsQueued(const QString &id)
{
    QueuedMessage message;
    message.id = id;
    message.prompt = QStringLiteral("排队的消息 ") + id;
    message.queuedAt = QStringLiteral("2026-12-14T04:01:00Z");
    return message;
}

Job withApproval(const QString &approvalID)
{
    Job j = job(QStringLiteral("running"));
    JobApproval approval;
    approval.id = approvalID;
    approval.status = QStringLiteral("pending");
    j.approvals = QList<JobApproval>{approval};
    return j;
}
} // namespace

class TestConversationScreenTells : public QObject
{
    Q_OBJECT

    struct Screen
    {
        TestEnvironment environment{Language::chinese};
        OutboxSender outbox;
        SharedLook look;
        ManualClock clock;
        SharedClock sharedClock{clock};
        // Requests and sleeps a screen leaves end before the clock goes.
        settlework::Settler settler{&clock};
        Workspace workspace;
        ConversationMemories memories;
        int snapshots = 0;
        std::optional<Job> snapshotJob;
        int viewed = 0;
        std::unique_ptr<ConversationView> view;

        Screen()
        {
            ConversationScreenInputs inputs;
            inputs.session = conversation();
            inputs.host.pairing =
                Pairing(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("token"));
            inputs.host.alias = QStringLiteral("studio");
            inputs.onSnapshot = [this](const std::optional<Transcript> &,
                                       const std::optional<EditorSession> &, const std::optional<Job> &job,
                                       const std::optional<RunProgress> &) {
                ++snapshots;
                snapshotJob = job;
            };
            ConversationView::Operations operations =
                conversationscreens::operations(libraryOf(workspace), focusInboxOf(workspace));
            operations.actions.focus = std::make_shared<CountsViews>(viewed);
            ConversationSyncEnvironment env;
            env.outbox = &outbox;
            env.host = std::make_shared<OfflinePort>();
            env.workspace = currentWhile(workspace, [] { return false; });
            view = std::make_unique<ConversationView>(
                workspace.sessionLists(), focusInboxOf(workspace).state(), workspace.composerMemory(),
                memories, std::move(operations), std::move(inputs), ConversationView::Sheets{},
                std::move(env));
            view->resize(900, 760);
        }
        ~Screen()
        {
            view.reset();
            QApplication::setPalette(QPalette());
        }
        ConversationScreenState &state() { return view->state(); }
        void read(const Transcript &t)
        {
            state().setTranscript(t, PreparedTranscriptBundle::build(t, false), QStringLiteral("tag"));
        }
    };

private slots:
    void theOwnerHearsOfTheRunNotOfTheDraft()
    {
        Screen screen;
        QVERIFY(screen.snapshots > 0); // drawn once as it is built
        const int before = screen.snapshots;
        screen.state().setLatestJob(job(QStringLiteral("running")));
        QCOMPARE(screen.snapshots, before + 1);
        QVERIFY(screen.snapshotJob);
        QCOMPARE(screen.snapshotJob->status, QStringLiteral("running"));

        const int afterJob = screen.snapshots;
        screen.state().composerStore().setDraft(QStringLiteral("再等等"));
        screen.state().setCollapsedRounds({QStringLiteral("t0")});
        QCOMPARE(screen.snapshots, afterJob);

        screen.state().setLatestJob(job(QStringLiteral("completed")));
        QCOMPARE(screen.snapshots, afterJob + 1);
        QCOMPARE(screen.snapshotJob->status, QStringLiteral("completed"));
    }

    void theConversationIsReadOnceSeenAtRest()
    {
        Screen screen;
        // Not shown: nothing is seen.
        screen.read(tellsTranscript(2));
        QCOMPARE(screen.viewed, 0);

        screen.view->show();
        screen.state().setSceneActive(true);
        QCOMPARE(screen.viewed, 1);
        // The same turns again, or another part's state: nothing new to read.
        screen.read(tellsTranscript(2));
        screen.state().composerStore().setDraft(QStringLiteral("草稿"));
        QCOMPARE(screen.viewed, 1);
        // More to read.
        screen.read(tellsTranscript(4));
        QCOMPARE(screen.viewed, 2);
        // A running round is not at rest; its end is read again.
        screen.state().setLatestJob(job(QStringLiteral("running")));
        QCOMPARE(screen.viewed, 2);
        screen.state().setLatestJob(job(QStringLiteral("completed")));
        QCOMPARE(screen.viewed, 3);
        // In the back, nothing is seen.
        screen.state().setSceneActive(false);
        screen.read(tellsTranscript(6));
        QCOMPARE(screen.viewed, 3);
    }

    void theBottomFollowsNewCardsWhileTheReaderIsThere()
    {
        Screen screen;
        screen.read(tellsTranscript(2));
        screen.view->show();
        ConversationScrollController &scroll = screen.state().scrollController();
        QVERIFY(scroll.follow());
        QSignalSpy followed(&scroll, &ConversationScrollController::scrollToBottomRequested);

        struct Step
        {
            const char *change;
            std::function<void(Screen &)> apply;
            bool follows;
        };
        const QList<Step> steps = {
            {"a message is queued",
             [](Screen &s) { s.state().setQueued({tellsQueued(QStringLiteral("q-1"))}); }, true},
            {"the draft changes", [](Screen &s) { s.state().composerStore().setDraft(QStringLiteral("嗯")); },
             false},
            {"an approval arrives",
             [](Screen &s) { s.state().setLatestJob(withApproval(QStringLiteral("ap-1"))); }, true},
            {"the same approval again",
             [](Screen &s) { s.state().setLatestJob(withApproval(QStringLiteral("ap-1"))); }, false},
            // Selected text holds the bottom for new cards, not for the queue.
            {"an approval arrives over a selection",
             [](Screen &s) {
                 s.state().scrollController().selectedText = true;
                 s.state().setLatestJob(withApproval(QStringLiteral("ap-2")));
             },
             false},
            {"the queue folds over a selection", [](Screen &s) { s.state().setQueueCollapsed(true); }, true},
            {"the reader scrolled away, a message is queued",
             [](Screen &s) {
                 s.state().scrollController().selectedText = false;
                 s.state().scrollController().userScrolledAway();
                 s.state().setQueued(
                     {tellsQueued(QStringLiteral("q-1")), tellsQueued(QStringLiteral("q-2"))});
             },
             false},
        };
        for (const Step &step : steps) {
            followed.clear();
            step.apply(screen);
            QVERIFY2((followed.size() > 0) == step.follows, step.change);
        }
    }
};

} // namespace testconversationscreentells

QTEST_MAIN(testconversationscreentells::TestConversationScreenTells)
#include "TestConversationScreenTells.moc"
