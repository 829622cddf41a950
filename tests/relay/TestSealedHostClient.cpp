// The host client with a relayed pairing against the real peers: the stand-in
// host registered with two stand-in relays, every request and stream sealed
// end to end, exactly as the local host is reached directly.

#include "Await.h"
#include "ExpectThrow.h"
#include "RelayFixture.h"
#include "StandInHost.h"
#include "TestEnvironment.h"
#include "host-client/HostClient.h"
#include "host-client/LineStream.h"
#include "model/HostError.h"
#include "relay/LanRouter.h"
#include "relay/NetworkError.h"
#include "relay/RelayError.h"
#include "relay/RelayProbe.h"
#include "relay/RelayRoutes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QUuid>

namespace testsealedhostclient {

namespace {
struct Drained
{
    QList<QByteArray> lines;
    std::exception_ptr error;
};

QCoro::Task<Drained> drain(LineStream *stream, int stopHostAfter, StandInHost *host)
{
    Drained out;
    try {
        while (auto line = co_await stream->next()) {
            out.lines.append(*line);
            if (out.lines.size() == stopHostAfter)
                host->stop();
        }
    } catch (...) {
        out.error = std::current_exception();
    }
    co_return out;
}

QJsonObject promptJob(const QString &text, const QString &requestId)
{
    return QJsonObject{{"kind", "prompt"},
                       {"accountId", "demo"},
                       {"prompt", text},
                       {"requestId", requestId},
                       {"cwd", QDir::tempPath()}};
}
} // namespace

class TestSealedHostClient : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<TwoRelayPeers> m_peers;
    StandInRelay *m_relayA = nullptr;
    StandInRelay *m_relayB = nullptr;
    StandInHost *m_host = nullptr;
    Pairing m_pairing;

    QString hostID() const { return m_pairing.relay->hostID; }

private slots:
    void initTestCase()
    {
        m_env = std::make_unique<TestEnvironment>();
        // Pairing by invite through the relay: the device is known to the
        // host from then on, under the name it gave.
        m_peers = std::make_unique<TwoRelayPeers>(HostClient::transport(), QStringLiteral("Desk e2e"));
        m_relayA = m_peers->relayA.get();
        m_relayB = m_peers->relayB.get();
        m_host = m_peers->host.get();
        m_pairing = m_peers->pairing;
        const QJsonArray devices = m_host->call("GET", QStringLiteral("pair")).value("devices").toArray();
        QCOMPARE(devices.size(), 1);
        QCOMPARE(devices.at(0).toObject().value("name").toString(), QStringLiteral("Desk e2e"));
    }

    void init() { m_peers->startCase(m_env->defaults()); }

    void cleanup() { await(m_peers->relay->probe().settle()); }

    void requestGoesThroughTheRelay()
    {
        const HostClient client(m_pairing, m_peers->relay);
        const HostReply reply = await(client.request({QStringLiteral("bootstrap")}));
        QCOMPARE(reply.status, 200);
        QCOMPARE(QJsonDocument::fromJson(reply.body).object().value("currentAccountId").toString(),
                 QStringLiteral("demo"));
        QVERIFY(reply.header("x-relay-ack-ms").has_value());
        QCOMPARE(m_relayA->forwarded(hostID()), 1);
        QCOMPARE(m_relayB->received(hostID()), 0);
    }

    void hostRefusalComesBackAsIfDirect()
    {
        const HostClient client(m_pairing, m_peers->relay);
        HostClient::Options options;
        options.method = QStringLiteral("POST");
        options.json = QJsonObject{{"kind", "teleport"}};
        EXPECT_THROW(HostError, e, await(client.request({QStringLiteral("jobs")}, options)));
        QCOMPARE(e->statusCode(), std::optional<int>(400));
        QCOMPARE(e->message(), QStringLiteral("不支持的任务类型"));
        QVERIFY(!e->temporarilyUnreachable());
        QCOMPARE(m_relayA->forwarded(hostID()), 1);
    }

    void jobEventsStreamThroughTheRelay()
    {
        const HostClient client(m_pairing, m_peers->relay);
        HostClient::Options options;
        options.method = QStringLiteral("POST");
        options.json =
            promptJob(QStringLiteral("stream me"), QUuid::createUuid().toString(QUuid::WithoutBraces));
        const HostReply sent = await(client.request({QStringLiteral("jobs")}, options));
        const QString jobId =
            QJsonDocument::fromJson(sent.body).object().value("job").toObject().value("id").toString();
        QVERIFY(!jobId.isEmpty());

        auto stream = client.jobEventLines(jobId);
        const Drained out = await(drain(stream.get(), -1, nullptr));
        QVERIFY(!out.error);
        QVERIFY(out.lines.size() > 5);
        for (const QByteArray &line : out.lines)
            QVERIFY(!QJsonDocument::fromJson(line).object().value("type").toString().isEmpty());
        const QJsonObject last = QJsonDocument::fromJson(out.lines.last()).object();
        QCOMPARE(last.value("type").toString(), QStringLiteral("job"));
        QCOMPARE(last.value("job").toObject().value("status").toString(), QStringLiteral("exited"));
        // The POST and the stream, both through the relay.
        QCOMPARE(m_relayA->forwarded(hostID()), 2);

        // A stream the host does not have ends with its 404, as if direct,
        // and marks the host as one without event streams.
        QVERIFY(!client.jobEventsUnsupported());
        auto missing = client.jobEventLines(QStringLiteral("no-such-job"));
        const Drained none = await(drain(missing.get(), -1, nullptr));
        EXPECT_THROW(HostError, e, expectthrow::rethrow(none.error));
        QCOMPARE(e->statusCode(), std::optional<int>(404));
        QVERIFY(client.jobEventsUnsupported());
    }

    void droppingAStreamStopsItsTransfer()
    {
        const HostClient client(m_pairing, m_peers->relay);
        auto stream = client.lines({QStringLiteral("sealed-test"), QStringLiteral("lines")},
                                   {{QStringLiteral("count"), QStringLiteral("50")},
                                    {QStringLiteral("delayMs"), QStringLiteral("200")}});
        QVERIFY(await(stream->next()).has_value());
        stream.reset();
        // The relay finds the reader gone at its next line and stops passing
        // the host's lines on; by then nothing asked for the stream again.
        QVERIFY(QTest::qWaitFor([&] { return m_relayA->abandoned(hostID()) == 1; }, 30000));
        QCOMPARE(m_relayA->forwarded(hostID()), 1);
    }

    void replayedEnvelopeIsALostConnection()
    {
        // Relay A delivers the POST to the host but loses the answer; the
        // exchange re-sends the very same envelope through relay B, and the
        // host refuses it as a replay: the caller learns that the outcome is
        // unknown, never a second job.
        const QString requestId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_relayA->injectFaults(
            {QJsonObject{{"status", 503}, {"body", "{\"error\":\"host-unresponsive\"}"}, {"forward", true}}});
        const HostClient client(m_pairing, m_peers->relay);
        HostClient::Options options;
        options.method = QStringLiteral("POST");
        options.json = promptJob(QStringLiteral("once"), requestId);
        EXPECT_THROW(NetworkError, e, await(client.request({QStringLiteral("jobs")}, options)));
        QCOMPARE(e->code(), NetworkError::Code::networkConnectionLost);
        QCOMPARE(m_relayB->forwarded(hostID()), 1);
        // The one delivery made the job; the receipt names it.
        const HostReply receipt =
            await(client.request({QStringLiteral("jobs")},
                                 HostClient::Options{QStringLiteral("GET"),
                                                     {{QStringLiteral("account"), QStringLiteral("demo")},
                                                      {QStringLiteral("request"), requestId}}}));
        QVERIFY(QJsonDocument::fromJson(receipt.body).object().contains("job"));
    }

    void lanAddressFromTheBootstrapIsUsed()
    {
        const HostClient client(m_pairing, m_peers->relay);
        const HostReply info = await(client.request({QStringLiteral("bootstrap")}));
        QVERIFY(QJsonDocument::fromJson(info.body).object().contains("lan"));
        await(m_peers->relay->lan().settle());
        QVERIFY(m_peers->relay->lan().active(hostID()).has_value());
        const int before = m_relayA->received(hostID());

        QCOMPARE(await(client.request({QStringLiteral("bootstrap")})).status, 200);
        auto stream = client.lines({QStringLiteral("sealed-test"), QStringLiteral("lines")},
                                   {{QStringLiteral("count"), QStringLiteral("3")}});
        const Drained out = await(drain(stream.get(), -1, nullptr));
        QVERIFY(!out.error);
        QCOMPARE(out.lines.size(), 3);
        QCOMPARE(m_relayA->received(hostID()), before);
    }

    void hostStoppedMidStreamIsReportedNotAwaited()
    {
        const HostClient client(m_pairing, m_peers->relay);
        auto stream = client.lines({QStringLiteral("sealed-test"), QStringLiteral("lines")},
                                   {{QStringLiteral("count"), QStringLiteral("2")},
                                    {QStringLiteral("hold"), QStringLiteral("60000")}});
        QElapsedTimer clock;
        clock.start();
        const Drained out = await(drain(stream.get(), 2, m_host), 20000);
        QCOMPARE(out.lines.size(), 2);
        QVERIFY(out.error);
        QVERIFY2(clock.elapsed() < 10000, "the broken stream was not noticed");
        try {
            std::rethrow_exception(out.error);
        } catch (const NetworkError &) {
        } catch (const RelayError &) {
        }

        // With the host gone, the next request says the Mac cannot be reached.
        EXPECT_THROW(RelayError, e, await(client.request({QStringLiteral("bootstrap")})));
        QCOMPARE(e->kind(), RelayError::Kind::hostOffline);
        QCOMPARE(e->message(), L("主机现在连不上中继。请确认主机已唤醒、联网并打开了 Razedu CLI。"));
        m_host->restart();
    }
};

} // namespace testsealedhostclient

QTEST_GUILESS_MAIN(testsealedhostclient::TestSealedHostClient)
#include "TestSealedHostClient.moc"
