#include "../ConversationSyncFixtures.h"

#include "StandInHost.h"
#include "TemporaryHome.h"
#include "TestEnvironment.h"
#include "rounds/core/ConversationStreamingState.h"

namespace testconversationstreamendtoend {

using namespace conversationfixtures;

// One screen against the stand-in host over real HTTP: a prompt sent
// through the outbox becomes the watched job, its reply streams in, a stream
// cut in the middle of the reply resumes from the UTF-16 offset held, and a
// host restarted during a run leaves the screen in step with what the host
// knows afterwards.
class TestConversationStreamEndToEnd final : public QObject
{
    Q_OBJECT
    // What the screens of this test keep of their transcripts.
    ConversationWarmCache m_warmCache;

private slots:
    void aCutStreamResumesWithoutARepeatedOrLostCharacter()
    {
        TemporaryHome home;
        TestEnvironment environment;
        StandInHost::Options options;
        // The step value goes into the host process's environment; the waits below need the reply
        // to stream slowly enough that a cut lands while it is still arriving.
        options.extraEnvironment.insert(QStringLiteral("VIRUREVOR_DEMO_STEP_MS"), QStringLiteral("40"));
        StandInHost host(options);
        const QString session = startConversation(host);
        auto screen = openScreen(host, session);
        screen->start();
        // Waiting for the first transcript gives the screen its session state, including the user
        // turn count that send passes as its baseline.
        QVERIFY(settle([&] { return screen->state().transcript().has_value(); }, 10000));

        // Every text the screen shows must be the start of the final reply.
        QStringList shown;
        // Records every raw reply text the streaming state reports, from before and after the cut,
        // so the loop further down can check each one against the final recorded text.
        connect(&screen->state().streamingState(), &ConversationStreamingState::rawReplyChanged, this, [&] {
            if (const auto &reply = screen->state().streamingState().rawReply())
                shown.append(reply->text);
        });
        // CJK characters and emoji are mixed in the prompt because each emoji is a surrogate pair
        // in UTF-16. A resume offset that split a pair or counted code points instead of code
        // units would show as a broken or doubled character.
        const QString prompt = QStringLiteral("续写 🚀 中文和 emoji 😀 混在一起的回答");
        send(host, *screen, prompt);
        QVERIFY(settle(
            [&] {
                const std::optional<Job> &job = screen->state().latestJob();
                // At least 60 UTF-16 units of live reply means the stream is well under way, so
                // the cut falls in the middle of the reply.
                return job && job->liveReply && job->liveReply->text.size() >= 60;
            },
            15000));
        const QString jobId = screen->state().latestJob()->id;
        // QString::size counts UTF-16 code units, the same unit as the offset the host reports
        // back.
        const qsizetype heldBeforeCut = screen->state().latestJob()->liveReply->text.size();
        // Asks the host to close its open event streams, which cuts the reply the screen is
        // watching.
        host.call("POST", QStringLiteral("event-streams"),
                  QJsonObject{{QStringLiteral("action"), QStringLiteral("close")}});
        QVERIFY(settle(
            [&] {
                const std::optional<Job> &job = screen->state().latestJob();
                // Waiting on the same job id until it stops running shows the reconnected stream
                // carried that job to its end.
                return job && job->id == jobId && !job->running();
            },
            20000));
        const QJsonObject opened = host.call("GET", QStringLiteral("event-streams"));
        // A count of two or more opened streams means the screen reconnected after the cut.
        QVERIFY2(opened.value(QStringLiteral("opened")).toInt() >= 2,
                 qPrintable(QJsonDocument(opened).toJson()));
        // The host's reported offset is no smaller than what the screen held before the cut, so
        // the resumed stream did not start again from an earlier point.
        QVERIFY(opened.value(QStringLiteral("offset")).toInteger() >= heldBeforeCut);

        // The recorded reply is the one that streamed, character for character.
        QVERIFY(settle(
            [&] {
                const std::optional<Transcript> &t = screen->state().transcript();
                return t && !t->turns.isEmpty() && t->turns.last().role == u"assistant" &&
                       t->turns.last().text.contains(QStringLiteral("🚀"));
            },
            10000));
        // The recorded text is the last assistant turn, waited for above by the rocket emoji it is
        // expected to carry.
        const QString recorded = screen->state().transcript()->turns.last().text;
        QVERIFY(!shown.isEmpty());
        // Each shown text has to be a prefix of the recorded one; a repeated chunk or a dropped
        // character at the resume would break this.
        for (const QString &text : std::as_const(shown))
            QVERIFY2(recorded.startsWith(text), qPrintable(text));
        // The last text shown is longer than what was held at the cut, so text that arrived after
        // the resume reached the screen.
        QVERIFY(shown.last().size() > heldBeforeCut);
        screen->stop();
    }

    void aHostRestartedDuringARunIsFollowedToItsEnd()
    {
        TemporaryHome home;
        TestEnvironment environment;
        StandInHost::Options options;
        options.extraEnvironment.insert(QStringLiteral("VIRUREVOR_DEMO_STEP_MS"), QStringLiteral("40"));
        StandInHost host(options);
        const QString session = startConversation(host);
        auto screen = openScreen(host, session);
        screen->start();
        QVERIFY(settle([&] { return screen->state().transcript().has_value(); }, 10000));
        send(host, *screen, QStringLiteral("a long one [[demo:long]]"));
        QVERIFY(settle(
            [&] {
                const std::optional<Job> &job = screen->state().latestJob();
                // Requiring a running job with reply text already streamed makes the restart land
                // mid-run.
                return job && job->running() && job->liveReply && !job->liveReply->text.isEmpty();
            },
            15000));
        const QString jobId = screen->state().latestJob()->id;
        // Restarting the host process breaks the open event stream.
        host.restart();
        // The stream breaks, the watch polls, and the host now says the run's
        // end is unknown: the screen shows that instead of a run that goes on.
        QVERIFY(settle(
            [&] {
                const std::optional<Job> &job = screen->state().latestJob();
                return job && job->id == jobId && job->status == u"uncertain";
            },
            20000));
        // Once the job is uncertain rather than running, the screen no longer keeps a watch on it.
        QVERIFY(!screen->watchID());
        // The restarted host answers again, so the screen is not left marked disconnected.
        QVERIFY(!screen->state().disconnected());
        QVERIFY(screen->visibleJob().has_value()); // reported until acknowledged
        screen->stop();
    }

private:
    // settle's result is ignored here, so if the job never reaches a non-running status with a
    // session, the last session read is returned, which may be empty.
    static QString startConversation(StandInHost &host)
    {
        const QJsonObject started = host.call(
            "POST", QStringLiteral("jobs"),
            QJsonObject{{QStringLiteral("kind"), QStringLiteral("prompt")},
                        {QStringLiteral("accountId"), host.demoAccount()},
                        {QStringLiteral("prompt"), QStringLiteral("hello")},
                        {QStringLiteral("requestId"), QUuid::createUuid().toString(QUuid::WithoutBraces)}});
        const QString jobId =
            started.value(QStringLiteral("job")).toObject().value(QStringLiteral("id")).toString();
        QString session;
        // Each poll rereads the job until it carries a session id and its status is no longer
        // running.
        settle(
            [&] {
                const QJsonObject job =
                    host.call("GET", QStringLiteral("jobs/") + jobId).value(QStringLiteral("job")).toObject();
                session = job.value(QStringLiteral("sessionId")).toString();
                return !session.isEmpty() && job.value(QStringLiteral("status")).toString() != u"running";
            },
            15000);
        return session;
    }

    // Every screen opened by a test shares m_warmCache and is paired with the host's demo account
    // under the given session id.
    std::unique_ptr<ConversationSync> openScreen(StandInHost &host, const QString &session)
    {
        Conversation conversation;
        conversation.id = session;
        conversation.accountId = host.demoAccount();
        conversation.title = QStringLiteral("hello");
        ConversationScreenInputs inputs;
        inputs.session = conversation;
        inputs.host.pairing = host.pairing();
        ConversationSyncEnvironment environment;
        // Kept for the process: its background work may outlive the test.
        environment.outbox = new OutboxSender;
        return std::make_unique<ConversationSync>(std::move(inputs), m_warmCache, std::move(environment));
    }

    static void send(StandInHost &host, ConversationSync &screen, const QString &text)
    {
        PromptJob job;
        job.accountId = host.demoAccount();
        job.sessionId = screen.state().session().id;
        job.prompt = text;
        job.requestId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        // baselineUserTurns is the screen's user turn count at the moment of sending.
        screen.outbox().send(OutboxSender::Prompt{.client = screen.state().client(),
                                                  .job = job,
                                                  .files = {},
                                                  .text = text,
                                                  .session = screen.state().session().id,
                                                  .baselineUserTurns = screen.state().sync().userTurnCount});
    }
};

} // namespace testconversationstreamendtoend

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(testconversationstreamendtoend::TestConversationStreamEndToEnd)
#include "TestConversationStreamEndToEnd.moc"
