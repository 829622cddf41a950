// The thread screen's two hot paths, medians of alternating runs:
// 1. a periodic sync of an unchanged 2,000-round conversation (the host
//    answers the entity tag: 304) against a full decode of its transcript;
// 2. the cost of applying one streamed reply event on a screen that shows a
//    2,000-round conversation against one that shows 10 rounds.
// The host is an in-process port that answers at once with bytes decoded as
// the client decodes them, so the figures are the screen's own work.

#include "BenchTiming.h"
#include "conversation/core/ConversationSync.h"
#include "platform/CancelToken.h"
#include "platform/Clock.h"
#include "platform/JsonReader.h"
#include "workspace/ConversationWarmCache.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdio>

namespace {
QByteArray transcriptJson(int rounds)
{
    QJsonArray turns;
    for (int i = 0; i < rounds; ++i) {
        turns.append(QJsonObject{{"id", QStringLiteral("u%1").arg(i)},
                                 {"role", "user"},
                                 {"text", QStringLiteral("Question %1 about the build and its tests").arg(i)},
                                 {"timestamp", "2027-01-01T10:00:00Z"},
                                 {"tools", QJsonArray()}});
        turns.append(QJsonObject{
            {"id", QStringLiteral("a%1").arg(i)},
            {"role", "assistant"},
            {"text",
             QStringLiteral(
                 "## Answer %1\n\nA paragraph of the reply, with `code` and a list:\n\n- one\n- two\n")
                 .arg(i)},
            {"timestamp", "2027-01-01T10:00:05Z"},
            {"tools", QJsonArray()}});
    }
    return QJsonDocument(
               QJsonObject{{"id", "bench"}, {"title", "Bench"}, {"truncated", false}, {"turns", turns}})
        .toJson(QJsonDocument::Compact);
}

const QByteArray jobsJson =
    R"({"jobs":[{"id":"j1","accountId":"acc","kind":"prompt","status":"exited","log":"","revision":9}],"queue":[]})";

// Lines already there: every next() is ready at once.
class ReadyLines final : public JobEventLines
{
public:
    explicit ReadyLines(QList<QByteArray> lines) : m_lines(std::move(lines)) {}
    QCoro::Task<std::optional<QByteArray>> next() override
    {
        if (m_at < m_lines.size())
            co_return m_lines.at(m_at++);
        co_return std::nullopt;
    }
    void cancel() override { m_at = m_lines.size(); }

private:
    QList<QByteArray> m_lines;
    qsizetype m_at = 0;
};

class BenchPort final : public ConversationHostPort
{
public:
    QList<QByteArray> lines;
    QCoro::Task<JobsResult> activity(Conversation) override { co_return decodeJson<JobsResult>(jobsJson); }
    QCoro::Task<std::optional<HostClient::TranscriptFetch>> transcript(Conversation, std::optional<QString>,
                                                                       std::optional<Transcript>) override
    {
        co_return std::nullopt; // 304: the tag on screen is current
    }
    QCoro::Task<std::optional<HostClient::TranscriptFetch>> cachedTranscript(Conversation) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<Job>> pollJob(QString, qint64) override { co_return std::nullopt; }
    std::unique_ptr<JobEventLines> eventLines(QString, Query) override
    {
        return std::make_unique<ReadyLines>(lines);
    }
    bool jobEventsUnsupported() const override { return false; }
    void markJobEventsUnsupported() override {}
};

std::unique_ptr<ConversationSync> screenShowing(const std::shared_ptr<BenchPort> &port,
                                          int rounds)
{
    ConversationScreenInputs inputs;
    inputs.session.id = QStringLiteral("s%1").arg(rounds);
    inputs.session.accountId = QStringLiteral("acc");
    inputs.host.pairing.address = QUrl(QStringLiteral("http://127.0.0.1:9"));
    ConversationSyncEnvironment environment;
    environment.host = port;
    environment.outbox = new OutboxSender; // kept: the screens live to the end
    auto *warmCache = new ConversationWarmCache;  // kept: the screens live to the end
    auto screen = std::make_unique<ConversationSync>(std::move(inputs), *warmCache, std::move(environment));
    const Transcript transcript = decodeJson<Transcript>(transcriptJson(rounds));
    screen->show(transcript, PreparedTranscriptBundle::build(transcript, true), QStringLiteral("tag"), 1);
    return screen;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ManualClock clock;
    Clock::setShared(&clock);
    int failures = 0;

    // 1. An unchanged conversation's periodic sync against its full decode.
    {
        auto port = std::make_shared<BenchPort>();
        auto screen = screenShowing(port, 2000);
        const QByteArray body = transcriptJson(2000);
        std::vector<double> sync, full;
        for (int run = 0; run < 21; ++run) {
            sync.push_back(fastestOf(1,
                                     [&] {
                                         for (int i = 0; i < 20; ++i)
                                             QCoro::waitFor(screen->refresh());
                                     }) /
                           20);
            full.push_back(fastestOf(1, [&] {
                const Transcript decoded = decodeJson<Transcript>(body);
                (void)decoded;
            }));
        }
        std::printf("periodic sync of an unchanged 2,000-round conversation: %.1f us; full decode: %.1f us\n",
                    median(sync) * 1e6, median(full) * 1e6);
        failures += reportRatio("unchanged sync / full fetch and decode", median(sync) / median(full), 0.05);
    }

    // 2. One streamed reply event on a long and on a short conversation.
    {
        constexpr int events = 400;
        const auto measure = [&](int rounds) {
            auto port = std::make_shared<BenchPort>();
            for (int i = 0; i < events; ++i)
                port->lines.append(
                    QStringLiteral(R"({"type":"reply","id":"r1","append":"word %1 ","revision":%2})")
                        .arg(i)
                        .arg(i + 2)
                        .toUtf8());
            auto screen = screenShowing(port, rounds);
            screen->apply(decodeJson<Job>(
                R"({"id":"j1","accountId":"acc","kind":"prompt","status":"running","log":"","revision":1})"));
            QElapsedTimer timer;
            timer.start();
            QCoro::waitFor(screen->streamJob(QStringLiteral("j1"), CancelToken::make()));
            return double(timer.nsecsElapsed()) / 1e9 / events;
        };
        std::vector<double> longer, shorter;
        for (int run = 0; run < 15; ++run) {
            longer.push_back(measure(2000));
            shorter.push_back(measure(10));
        }
        std::printf("one reply event: %.2f us on 2,000 rounds, %.2f us on 10 rounds\n", median(longer) * 1e6,
                    median(shorter) * 1e6);
        failures +=
            reportRatio("reply event, 2,000 rounds / 10 rounds", median(longer) / median(shorter), 1.3);
    }
    return failures;
}
