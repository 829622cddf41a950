#include "OutboxFixtures.h"
#include "StandInHost.h"

#include "host-client/ReceiptSupport.h"
#include "outbox/OutboxSender.h"

#include <QJsonArray>
#include <QTest>
#include <memory>

namespace testoutboxwatch {

using namespace outboxtest;
using Phase = OutboxSender::Phase;

namespace {
// What one conversation's watcher heard: how often, and the phase of the
// conversation's newest prompt each time.
struct Heard
{
    int calls = 0;
    QList<Phase::Kind> phases;
};

void listen(OutboxSender &sender, const QString &scope, const QString &conversation, QObject *receiver,
            Heard &heard)
{
    sender.watch(scope, conversation, receiver, [&sender, &heard, scope, conversation] {
        ++heard.calls;
        for (auto it = sender.items().crbegin(); it != sender.items().crend(); ++it)
            if (it->scope == scope && (it->session == conversation || it->id == conversation)) {
                heard.phases.append(it->phase.kind);
                return;
            }
    });
}
} // namespace

// A prompt tells the one conversation it belongs to when it changes, and no
// other: a screen is not woken by the sends of every other screen.
class TestOutboxWatch : public QObject
{
    Q_OBJECT
    OutboxHome m_home{OutboxHome::Time::real};
    std::unique_ptr<StandInHost> m_host;

private slots:
    void initTestCase() { m_host = std::make_unique<StandInHost>(); }
    void init()
    {
        m_home.begin();
        m_host->resetTestState();
        ReceiptSupport::record(HostClient(m_host->pairing()).localScope(), 2);
    }
    void cleanup() { m_home.end(); }

    // From the tap to the settled outcome, delivered or failed, the
    // conversation of the prompt hears every step; the other conversation
    // of the same host and the same conversation of another host hear
    // nothing.
    void aPromptTellsOnlyItsConversation_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<Phase::Kind>("settled");
        QTest::newRow("delivered") << 0 << Phase::Kind::delivered;
        QTest::newRow("failed") << 400 << Phase::Kind::failed;
    }
    void aPromptTellsOnlyItsConversation()
    {
        QFETCH(int, status);
        QFETCH(Phase::Kind, settled);
        if (status)
            m_host->injectFaults(QJsonArray{
                fault(QStringLiteral("POST"), QStringLiteral("jobs"), status, R"({"error":"no"})")});
        const HostClient client(m_host->pairing());
        const QString scope = client.localScope();
        OutboxSender sender;
        QObject receiver;
        Heard mine, neighbour, elsewhere;
        listen(sender, scope, QStringLiteral("s1"), &receiver, mine);
        listen(sender, scope, QStringLiteral("s2"), &receiver, neighbour);
        listen(sender, QStringLiteral("another host"), QStringLiteral("s1"), &receiver, elsewhere);

        const QString id = sender.send(OutboxSender::Prompt{.client = client,
                                                            .job = promptJob(QStringLiteral("only mine")),
                                                            .files = {},
                                                            .text = QStringLiteral("only mine"),
                                                            .session = QStringLiteral("s1")});
        QCOMPARE(mine.calls, 1); // recorded at once
        QCOMPARE(mine.phases, QList<Phase::Kind>{Phase::Kind::sending});
        QTRY_COMPARE_WITH_TIMEOUT(sender.item(id)->phase.kind, settled, 30000);
        QCOMPARE(mine.phases.last(), settled);
        QVERIFY(mine.calls >= 3); // recorded, staged, attempted, settled
        QCOMPARE(neighbour.calls, 0);
        QCOMPARE(elsewhere.calls, 0);

        // Taken in (or dismissed) and gone: still only this conversation.
        const int before = mine.calls;
        if (settled == Phase::Kind::delivered)
            QVERIFY(sender.takeDelivery(id));
        sender.dismiss(id);
        QVERIFY(!sender.item(id));
        QCOMPARE(mine.calls, before + (settled == Phase::Kind::delivered ? 2 : 1));
        QCOMPARE(neighbour.calls, 0);
    }

    // A conversation still being started is its first prompt's request;
    // once the host names the session, both hear of it, and the session's
    // screen from then on.
    void aStartingConversationIsItsRequestUntilItHasASession()
    {
        const HostClient client(m_host->pairing());
        const QString scope = client.localScope();
        OutboxSender sender;
        QObject receiver;
        PromptJob start = promptJob(QStringLiteral("a new conversation"));
        start.cwd = QStringLiteral("/tmp");
        Heard starting, session, other;
        listen(sender, scope, start.requestId, &receiver, starting);
        listen(sender, scope, QStringLiteral("s9"), &receiver, session);
        listen(sender, scope, QStringLiteral("s8"), &receiver, other);
        const QString id = sender.send(OutboxSender::Prompt{
            .client = client, .job = start, .files = {}, .text = QStringLiteral("a new conversation")});
        QCOMPARE(id, start.requestId);
        QTRY_COMPARE_WITH_TIMEOUT(sender.item(id)->phase, Phase::delivered(), 30000);
        QCOMPARE(starting.phases.last(), Phase::Kind::delivered);
        QCOMPARE(session.calls, 0);

        const int before = starting.calls;
        sender.attach(id, QStringLiteral("s9"));
        QCOMPARE(starting.calls, before + 1);
        QCOMPARE(session.calls, 1);
        sender.markFailed(id, QStringLiteral("start failed"), true);
        QCOMPARE(session.phases.last(), Phase::Kind::failed);
        QCOMPARE(other.calls, 0);
    }

    // A watch ends with its receiver or when it is ended; nothing is called
    // for a watcher that is gone.
    void aWatchEndsWithItsReceiver()
    {
        OutboxSender sender;
        const QString scope = QStringLiteral("scope");
        auto receiver = std::make_unique<QObject>();
        QObject kept;
        Heard gone, ended, stays;
        listen(sender, scope, QStringLiteral("s1"), receiver.get(), gone);
        const int watch = sender.watch(scope, QStringLiteral("s1"), &kept, [&ended] { ++ended.calls; });
        listen(sender, scope, QStringLiteral("s1"), &kept, stays);
        const auto echo = [&](const QString &queued) {
            sender.echo(queued, scope, QStringLiteral("demo"), QStringLiteral("s1"), QStringLiteral("x"), {},
                        std::nullopt, std::nullopt);
        };
        echo(QStringLiteral("Q1"));
        QCOMPARE(gone.calls, 1);
        QCOMPARE(ended.calls, 1);
        receiver.reset();
        sender.unwatch(watch);
        echo(QStringLiteral("Q2"));
        QCOMPARE(gone.calls, 1);
        QCOMPARE(ended.calls, 1);
        QCOMPARE(stays.calls, 2);
    }
};

} // namespace testoutboxwatch

QTEST_GUILESS_MAIN(testoutboxwatch::TestOutboxWatch)
#include "TestOutboxWatch.moc"
