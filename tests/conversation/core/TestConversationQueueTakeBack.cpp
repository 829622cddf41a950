#include "Await.h"
#include "SettleWork.h"
#include "StandInHost.h"
#include "TestEnvironment.h"
#include "conversation/core/ConversationActions.h"
#include "conversation/core/ConversationSync.h"
#include "host-client/HostClientJobs.h"
#include "compose/core/ConversationComposerStore.h"
#include "workspace/ConversationWarmCache.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

namespace testconversationqueuetakeback {

// A message taken back from the host's queue leaves the host before any
// composer holds it: its text must reach the conversation's composer even
// when the screen that asked is gone, or shows another conversation, by the
// time the host answers.
class TestConversationQueueTakeBack final : public QObject
{
    Q_OBJECT

    // One screen's objects without widgets, as the window builds them.
    struct Screen
    {
        std::unique_ptr<ConversationSync> sync;
        std::unique_ptr<ConversationActions> actions;
        ConversationScreenState &state() { return sync->state(); }
    };

    QTemporaryDir m_home;
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<StandInHost> m_host;
    std::unique_ptr<OutboxSender> m_outbox;
    Conversation m_session;
    ConversationWarmCache m_warmCache;

    HostClient client() const { return HostClient(m_host->pairing()); }

    ConversationScreenInputs inputs(const Conversation &session) const
    {
        ConversationScreenInputs in;
        in.session = session;
        in.host.pairing = m_host->pairing();
        return in;
    }

    Screen open(const Conversation &session)
    {
        Screen screen;
        ConversationSyncEnvironment environment;
        environment.outbox = m_outbox.get();
        screen.sync = std::make_unique<ConversationSync>(inputs(session), m_warmCache, environment);
        screen.actions = std::make_unique<ConversationActions>(*screen.sync, ConversationActionContext());
        return screen;
    }

    // The conversation's composer key, as its screens bind it.
    QString key() const
    {
        return ConversationComposerStore::conversationKey(inputs(m_session).host.contextID(), m_session.accountId,
                                                    m_session.id);
    }

    std::optional<Job> latest()
    {
        const JobsResult jobs = await(client().activity(m_session));
        return jobs.jobs.isEmpty() ? std::nullopt : std::optional(jobs.jobs.first());
    }

    QList<QueuedMessage> hostQueue()
    {
        return await(client().activity(m_session)).queue.value_or(QList<QueuedMessage>());
    }

    QJsonObject prompt(const QString &text, const QJsonArray &attachments = {}) const
    {
        QJsonObject body{{"kind", "prompt"},
                         {"accountId", m_session.accountId},
                         {"sessionId", m_session.id},
                         {"prompt", text},
                         {"requestId", QUuid::createUuid().toString(QUuid::WithoutBraces)}};
        if (!attachments.isEmpty())
            body.insert("attachments", attachments);
        return body;
    }

    // A long round runs and `text` waits behind it in the host's queue; the
    // screen has read the queue.
    QueuedMessage queueBehindARound(Screen &screen, const QString &text, const QJsonArray &attachments = {})
    {
        await(client().sendInline(prompt(QStringLiteral("[[demo:long]] keep going"))));
        [&] { QTRY_VERIFY_WITH_TIMEOUT(latest() && latest()->running(), 30000); }();
        await(client().sendInline(prompt(text, attachments)));
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT((await(screen.sync->refresh()), screen.state().queued().size() == 1),
                                     30000);
        }();
        return screen.state().queued().value(0);
    }

    // The host answers the take-back only after a while.
    void slowRemoval()
    {
        m_host->injectFaults(
            QJsonArray{QJsonObject{{"method", "DELETE"}, {"path", "queue"}, {"delayMs", 600}}});
    }

private slots:
    void initTestCase()
    {
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
        m_env = std::make_unique<TestEnvironment>(Language::chinese);
        m_host = std::make_unique<StandInHost>();
        m_outbox = std::make_unique<OutboxSender>();
        const QJsonObject body{{"kind", "prompt"},
                               {"accountId", "demo"},
                               {"prompt", "hello"},
                               {"cwd", m_home.path()},
                               {"requestId", QUuid::createUuid().toString(QUuid::WithoutBraces)}};
        const HostClient::Sent sent = await(client().sendInline(body));
        std::optional<Job> first;
        QTRY_VERIFY_WITH_TIMEOUT(
            (first = await(client().job(sent.job->id)), first->sessionId && !first->running()), 30000);
        m_session.id = *first->sessionId;
        m_session.accountId = QStringLiteral("demo");
        m_session.cwd = m_home.path();
        m_session.title = QStringLiteral("hello");
    }

    void cleanup()
    {
        if (const std::optional<Job> running = latest(); running && running->running())
            await(client().stop(*running));
        for (const QueuedMessage &left : hostQueue())
            await(client().removeQueued(m_session, left.id));
        QVERIFY(settlework::settle(nullptr));
        // A screen opened takes in what is still kept, so the next test
        // starts with nothing kept.
        Screen reader = open(m_session);
    }

    void cleanupTestCase()
    {
        m_outbox.reset();
        m_host.reset();
        m_env.reset();
    }

    // The screen goes away while the host still works on the take-back: the
    // text is kept and the conversation's next screen opens with it, before
    // what was typed there, with the note about the files left behind.
    void theTextOutlivesTheScreenThatTookItBack()
    {
        std::optional<Screen> screen = open(m_session);
        QFile schema(m_home.filePath(QStringLiteral("schema.sql")));
        QVERIFY(schema.open(QIODevice::WriteOnly) && schema.write("create table t (id int);") > 0);
        schema.close();
        const DraftAttachment file{QUuid::createUuid(), QStringLiteral("schema.sql"), schema.fileName(),
                                   false};
        const QStringList uploaded = await(client().upload({file}, m_session.accountId, false));
        const QueuedMessage item = queueBehindARound(*screen, QStringLiteral("run the migrations"),
                                                     QJsonArray::fromStringList(uploaded));
        QCOMPARE(item.attachments.size(), 1);
        QCOMPARE(item.prompt, QStringLiteral("run the migrations"));
        slowRemoval();
        screen->actions->takeBackQueued(item);
        screen.reset();

        QTRY_COMPARE_WITH_TIMEOUT(ConversationComposerStore::keptDraft(key()), std::optional<QString>(item.prompt),
                                  30000);
        QVERIFY(hostQueue().isEmpty());

        Screen next = open(m_session);
        QCOMPARE(next.state().composerStore().draft(), item.prompt);
        QCOMPARE(next.state().composerStore().actionError(), std::optional<QString>(L("附件需要重新添加")));
        // Taken in once: a further screen starts empty.
        QVERIFY(!ConversationComposerStore::keptDraft(key()));
        Screen another = open(m_session);
        QVERIFY(another.state().composerStore().draft().isEmpty());
    }

    // Another screen of the same conversation is open: it gets the text at
    // once, first in its draft, and nothing is kept.
    void anOpenScreenOfTheConversationTakesItAtOnce()
    {
        std::optional<Screen> asking = open(m_session);
        Screen other = open(m_session);
        other.state().composerStore().setDraft(QStringLiteral("half a thought"));
        const QueuedMessage item = queueBehindARound(*asking, QStringLiteral("tag the release"));
        slowRemoval();
        asking->actions->takeBackQueued(item);
        asking.reset();

        QTRY_COMPARE_WITH_TIMEOUT(other.state().composerStore().draft(),
                                  QStringLiteral("tag the release\nhalf a thought"), 30000);
        QVERIFY(!other.state().composerStore().actionError());
        QVERIFY(!ConversationComposerStore::keptDraft(key()));
    }

    // The screen moved to another conversation while the host answered: the
    // answer is not that conversation's, so neither its draft nor its queue
    // take it; the text waits for its own conversation.
    void aScreenShowingAnotherConversationIsLeftAlone()
    {
        Screen screen = open(m_session);
        const QueuedMessage item = queueBehindARound(screen, QStringLiteral("bump the version"));
        slowRemoval();
        screen.actions->takeBackQueued(item);
        Conversation elsewhere = m_session;
        elsewhere.id = QStringLiteral("another-conversation");
        screen.sync->changeConversation(inputs(elsewhere));
        QueuedMessage shownThere = item;
        shownThere.id = QStringLiteral("queued-elsewhere");
        screen.state().setQueued({shownThere});

        QTRY_COMPARE_WITH_TIMEOUT(ConversationComposerStore::keptDraft(key()), std::optional<QString>(item.prompt),
                                  30000);
        QTRY_VERIFY_WITH_TIMEOUT(screen.actions->runningOperations() == 0, 30000);
        QVERIFY(screen.state().composerStore().draft().isEmpty());
        QCOMPARE(screen.state().queued().size(), 1);
        QCOMPARE(screen.state().queued().first().id, shownThere.id);
    }
};

} // namespace testconversationqueuetakeback

QTEST_GUILESS_MAIN(testconversationqueuetakeback::TestConversationQueueTakeBack)
#include "TestConversationQueueTakeBack.moc"
