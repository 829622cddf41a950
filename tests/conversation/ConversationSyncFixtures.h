#pragma once

#include "FakeConversationWorkspace.h"
#include "conversation/core/ConversationSync.h"
#include "conversation/core/detail/CancellableSleep.h"
#include "model/PromptJob.h"
#include "platform/CancelToken.h"
#include "platform/Clock.h"
#include "platform/JsonReader.h"
#include "relay/NetworkError.h"
#include "workspace/ConversationWarmCache.h"
#include "workspace/HostSyncFeedback.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>
#include <qcoro/qcorosignal.h>

// A host that answers when the test says so: every call waits on a reply the
// test resolves or fails, in any order, so overlapping reads can be ordered
// by hand. Event streams are line feeds the test writes into.
namespace conversationfixtures {

template <class T> class Reply final
{
public:
    struct State
    {
        std::optional<T> value;
        std::exception_ptr error;
        bool done = false;
        conversationdetail::WakeUp wake;
    };

    bool done() const { return m_state->done; }
    void resolve(T value)
    {
        m_state->value = std::move(value);
        m_state->done = true;
        m_state->wake.wake();
    }
    void fail(std::exception_ptr error)
    {
        m_state->error = std::move(error);
        m_state->done = true;
        m_state->wake.wake();
    }
    QCoro::Task<T> wait() const
    {
        const std::shared_ptr<State> state = m_state;
        if (!state->done)
            co_await qCoro(&state->wake, &conversationdetail::WakeUp::woke);
        if (state->error)
            std::rethrow_exception(state->error);
        co_return *state->value;
    }

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// The lines of one stream: the test writes lines, ends or breaks it.
class LineFeed final
{
public:
    QString jobId;
    Query query;
    QList<QByteArray> lines;
    bool ended = false;
    bool cancelled = false;
    std::exception_ptr error;

    void push(const QByteArray &line)
    {
        lines.append(line);
        changed();
    }
    void end(std::exception_ptr failure = nullptr)
    {
        if (ended)
            return;
        ended = true;
        error = std::move(failure);
        changed();
    }
    // Wakes the reader waiting for a line.
    void changed()
    {
        if (const std::shared_ptr<conversationdetail::WakeUp> waiting = waiter.lock())
            waiting->wake();
    }
    std::weak_ptr<conversationdetail::WakeUp> waiter;
    QString queryValue(const QString &name) const
    {
        for (const QueryItem &item : query)
            if (item.name == name)
                return item.value.value_or(QString());
        return {};
    }
};

class FakeLines final : public JobEventLines
{
public:
    explicit FakeLines(std::shared_ptr<LineFeed> feed) : m_feed(std::move(feed)) {}
    QCoro::Task<std::optional<QByteArray>> next() override
    {
        const std::shared_ptr<LineFeed> feed = m_feed;
        while (feed->lines.isEmpty() && !feed->ended) {
            auto wake = std::make_shared<conversationdetail::WakeUp>();
            feed->waiter = wake;
            co_await qCoro(wake.get(), &conversationdetail::WakeUp::woke);
        }
        if (!feed->lines.isEmpty())
            co_return feed->lines.takeFirst();
        if (feed->error)
            std::rethrow_exception(feed->error);
        co_return std::nullopt;
    }
    void cancel() override
    {
        m_feed->cancelled = true;
        m_feed->end(std::make_exception_ptr(
            NetworkError(NetworkError::Code::cancelled, QStringLiteral("cancelled"))));
    }

private:
    std::shared_ptr<LineFeed> m_feed;
};

class FakeHost final : public ConversationHostPort
{
public:
    // Left empty: calls wait for the test. Set: calls answer at once.
    std::function<JobsResult()> activityAnswer;
    std::function<std::optional<HostClient::TranscriptFetch>()> transcriptAnswer;
    std::function<std::optional<Job>()> pollAnswer;
    std::optional<HostClient::TranscriptFetch> kept;

    struct TranscriptCall
    {
        std::optional<QString> etag;
        std::optional<Transcript> base;
        Reply<std::optional<HostClient::TranscriptFetch>> reply;
    };
    QList<Reply<JobsResult>> activityCalls;
    QList<TranscriptCall> transcriptCalls;
    QList<std::pair<qint64, Reply<std::optional<Job>>>> pollCalls;
    QList<std::shared_ptr<LineFeed>> streams;
    bool unsupported = false;

    QCoro::Task<JobsResult> activity(Conversation) override
    {
        activityCalls.append(Reply<JobsResult>());
        if (activityAnswer)
            activityCalls.last().resolve(activityAnswer());
        return activityCalls.last().wait();
    }
    QCoro::Task<std::optional<HostClient::TranscriptFetch>>
    transcript(Conversation, std::optional<QString> etag, std::optional<Transcript> base) override
    {
        transcriptCalls.append(TranscriptCall{std::move(etag), std::move(base), {}});
        if (transcriptAnswer)
            transcriptCalls.last().reply.resolve(transcriptAnswer());
        return transcriptCalls.last().reply.wait();
    }
    QCoro::Task<std::optional<HostClient::TranscriptFetch>> cachedTranscript(Conversation) override
    {
        Reply<std::optional<HostClient::TranscriptFetch>> reply;
        reply.resolve(kept);
        return reply.wait();
    }
    QCoro::Task<std::optional<Job>> pollJob(QString, qint64 revision) override
    {
        pollCalls.append(std::pair{revision, Reply<std::optional<Job>>()});
        if (pollAnswer)
            pollCalls.last().second.resolve(pollAnswer());
        return pollCalls.last().second.wait();
    }
    std::unique_ptr<JobEventLines> eventLines(QString jobId, Query resume) override
    {
        auto feed = std::make_shared<LineFeed>();
        feed->jobId = jobId;
        feed->query = std::move(resume);
        streams.append(feed);
        return std::make_unique<FakeLines>(feed);
    }
    bool jobEventsUnsupported() const override { return unsupported; }
    void markJobEventsUnsupported() override { unsupported = true; }
};

inline Job job(const QString &json)
{
    QJsonObject object = QJsonDocument::fromJson(json.toUtf8()).object();
    for (const auto &[key, value] : {std::pair{"id", "j1"},
                                     {"accountId", "acc"},
                                     {"kind", "prompt"},
                                     {"status", "running"},
                                     {"log", ""}})
        if (!object.contains(QLatin1String(key)))
            object.insert(QLatin1String(key), QLatin1String(value));
    return decodeJson<Job>(QJsonDocument(object).toJson());
}

inline Transcript::Turn turn(const QString &id, const QString &role, const QString &text,
                             std::optional<QString> timestamp = std::nullopt)
{
    Transcript::Turn t;
    t.id = id;
    t.role = role;
    t.text = text;
    t.timestamp = std::move(timestamp);
    return t;
}

// A transcript of `rounds` user/assistant pairs; `tag` names its version.
inline Transcript transcript(int rounds, const QString &tag = QStringLiteral("v"))
{
    Transcript t;
    t.title = QStringLiteral("Conversation");
    for (int i = 1; i <= rounds; ++i) {
        t.turns.append(turn(QStringLiteral("u%1").arg(i), QStringLiteral("user"),
                            tag + QStringLiteral(" ask %1").arg(i)));
        t.turns.append(turn(QStringLiteral("a%1").arg(i), QStringLiteral("assistant"),
                            tag + QStringLiteral(" answer %1").arg(i)));
    }
    return t;
}

inline HostClient::TranscriptFetch fetched(Transcript t, const QString &etag)
{
    return HostClient::TranscriptFetch{std::move(t), etag};
}

// The job record of a prompt as the outbox takes it.
inline PromptJob promptJob(const QString &text)
{
    PromptJob job;
    job.accountId = QStringLiteral("acc");
    job.prompt = text;
    job.requestId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return job;
}

inline Conversation conversation(const QString &id = QStringLiteral("s1"))
{
    Conversation c;
    c.id = id;
    c.accountId = QStringLiteral("acc");
    c.title = QStringLiteral("Conversation");
    return c;
}

inline SavedHost savedHost()
{
    SavedHost host;
    host.pairing.address = QUrl(QStringLiteral("http://127.0.0.1:9"));
    host.pairing.token = QStringLiteral("token");
    return host;
}

// Runs the event loop until `done` holds (at most 5 s of real time).
template <class Predicate> bool settle(Predicate done, int timeoutMs = 5000);
// The same, calling `step` between rounds of the event loop.
template <class Predicate, class Step> bool settle(Predicate done, int timeoutMs, Step step);

// A manual clock installed as the shared one, a fresh outbox and a fake host
// for one screen, with the warm cache emptied.
//
// An outbox message started by a test may still be on its way when the test
// ends (staging on a worker thread, a request to a host that does not
// answer, a retry sleeping on the clock). The world takes such messages back
// and moves the clock until the outbox has finished with them, and only
// then frees the outbox and the clock they use.
struct World
{
    std::unique_ptr<ManualClock> ownedClock = std::make_unique<ManualClock>();
    ManualClock &clock = *ownedClock;
    Clock *previous = Clock::setShared(&clock);
    std::unique_ptr<OutboxSender> ownedOutbox = std::make_unique<OutboxSender>();
    OutboxSender &outbox = *ownedOutbox;
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
    // The workspace the screens of this world read; current while `current`.
    std::shared_ptr<FakeConversationWorkspace> workspace = std::make_shared<FakeConversationWorkspace>();
    bool &current = workspace->current;
    // The prepared transcripts the screens of this world keep.
    ConversationWarmCache warmCache;

    ~World()
    {
        QSet<QString> scopes;
        QStringList ids;
        for (const OutboxSender::Item &item : outbox.items()) {
            scopes.insert(item.scope);
            ids.append(item.id);
        }
        for (const QString &id : std::as_const(ids))
            outbox.dismiss(id);
        const bool finished = settle(
            [&] {
                for (const QString &scope : std::as_const(scopes))
                    if (outbox.isDraining(scope))
                        return false;
                for (const QString &id : std::as_const(ids))
                    if (outbox.isHandling(id))
                        return false;
                return true;
            },
            15000, [&] { clock.advance(1); });
        if (!finished)
            qWarning() << "the outbox was still sending when the test ended";
        ownedOutbox.reset();
        Clock::setShared(previous);
    }

    std::unique_ptr<ConversationSync> screen(Conversation session = conversation(), bool archived = false)
    {
        ConversationSyncEnvironment environment;
        environment.host = host;
        environment.outbox = &outbox;
        environment.workspace = workspace;
        ConversationScreenInputs inputs;
        inputs.session = std::move(session);
        inputs.host = savedHost();
        inputs.archived = archived;
        return std::make_unique<ConversationSync>(std::move(inputs), warmCache, std::move(environment));
    }
};

// Waits until the outbox has staged the message `id` (on a worker thread,
// in the test's temporary home).
inline bool parkOutbox(World &world, const QString &id)
{
    return settle(
        [&] {
            const std::optional<OutboxSender::Item> item = world.outbox.item(id);
            if (item && item->phase.kind == OutboxSender::Phase::Kind::failed)
                qWarning() << "staging failed:" << item->phase.text;
            return !item || item->entry || item->phase.kind == OutboxSender::Phase::Kind::failed;
        },
        15000);
}

template <class Predicate> bool settle(Predicate done, int timeoutMs)
{
    return settle(std::move(done), timeoutMs, [] {});
}

template <class Predicate, class Step> bool settle(Predicate done, int timeoutMs, Step step)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        step();
    }
    return true;
}
} // namespace conversationfixtures
