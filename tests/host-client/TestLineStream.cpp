/*
 * Tests LineStream as returned by HostClient::lines and jobEventLines. The StandInHost's
 * __test/stream route replays base64-encoded chunks, with the delay and status taken from the
 * query. drain reads next() until it yields nothing or throws, keeping the lines read so far
 * together with any exception. The tests cover splitting across chunks and CR/LF, the per-line
 * size limit, non-200 statuses, silence timeouts, cancel, path rejection, relayed pairings, and
 * marking a host whose job event stream is missing. One host and environment serve the whole case;
 * tests that must not share host state build their own StandInHost.
 */
#include "Await.h"
#include "ExpectThrow.h"
#include "OnlyRelays.h"
#include "StandInHost.h"
#include "TestEnvironment.h"
#include "host-client/HostClient.h"
#include "host-client/LineStream.h"
#include "host-client/NetworkError.h"
#include "relay/RelayError.h"
#include "relay/RelayRoutes.h"
#include "relay/RelayTransport.h"

#include <QDir>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTest>

namespace testlinestream {

namespace {
// Lines read before the stream stopped, plus the exception that stopped it; a clean end leaves
// error null.
struct Outcome
{
    QList<QByteArray> lines;
    std::exception_ptr error;
};

// Loops until next() yields an empty optional, which is the end of the stream. Any exception is
// stored rather than thrown, so tests can check both the lines that arrived before a failure and
// the failure itself.
QCoro::Task<Outcome> drain(LineStream *stream)
{
    Outcome out;
    try {
        while (auto line = co_await stream->next())
            out.lines.append(*line);
    } catch (...) {
        out.error = std::current_exception();
    }
    co_return out;
}

// Text for QVERIFY2 messages: the exception's type name followed by what().
QByteArray describe(const std::exception_ptr &error)
{
    if (!error)
        return "no error";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QByteArray(typeid(e).name()) + ": " + e.what();
    }
}

// Takes ownership so the stream stays alive until drain finishes, then is destroyed.
Outcome collect(std::unique_ptr<LineStream> stream)
{
    return await(drain(stream.get()));
}

// Chunks are base64-encoded and joined by commas, which base64 never contains, e.g. {"a\n", "b\n"}
// becomes "YQo=,Ygo=". Delay defaults to 0 and status to 200.
Query streamQuery(const QList<QByteArray> &chunks, int delayMs = 0, int status = 200)
{
    QStringList encoded;
    for (const QByteArray &chunk : chunks)
        encoded.append(QString::fromLatin1(chunk.toBase64()));
    return {{QStringLiteral("chunks"), encoded.join(u',')},
            {QStringLiteral("delayMs"), QString::number(delayMs)},
            {QStringLiteral("status"), QString::number(status)}};
}

const QStringList kStreamPath{QStringLiteral("__test"), QStringLiteral("stream")};
} // namespace

class TestLineStream : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<StandInHost> m_host;

private slots:
    void initTestCase()
    {
        m_env = std::make_unique<TestEnvironment>();
        m_host = std::make_unique<StandInHost>();
    }
    void cleanupTestCase()
    {
        m_host.reset();
        m_env.reset();
    }

    void splitsBodiesIntoLines_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QList<QByteArray>>("lines");
        // CRLF endings are stripped and empty lines are skipped.
        QTest::newRow("carriage returns and empty lines")
            << QList<QByteArray>{"a\r\n\r\nb\n"} << QList<QByteArray>{"a", "b"};
        QTest::newRow("unterminated last line kept at the end")
            << QList<QByteArray>{"x\ny"} << QList<QByteArray>{"x", "y"};
        // A trailing CR on an unterminated last line is not removed.
        QTest::newRow("last line keeps its carriage return")
            << QList<QByteArray>{"x\ny\r"} << QList<QByteArray>{"x", "y\r"};
        QTest::newRow("line split over chunks") << QList<QByteArray>{"{\"ty", "pe\":", "\"ping\"}", "\n"}
                                                << QList<QByteArray>{"{\"type\":\"ping\"}"};
        QTest::newRow("many lines in one chunk")
            << QList<QByteArray>{"1\n2\n3\n4\n"} << QList<QByteArray>{"1", "2", "3", "4"};
        // A CR ending one chunk pairs with the LF that starts the next, giving no extra line.
        QTest::newRow("carriage return alone in a chunk")
            << QList<QByteArray>{"a\r", "\nb\n"} << QList<QByteArray>{"a", "b"};
        QTest::newRow("no body") << QList<QByteArray>{} << QList<QByteArray>{};
    }
    void splitsBodiesIntoLines()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QList<QByteArray>, lines);
        HostClient client(m_host->pairing());
        // The 20 ms delay spaces the chunks apart, so splitting must work across separate reads.
        const Outcome out = collect(client.lines(kStreamPath, streamQuery(chunks, 20)));
        QVERIFY2(!out.error, describe(out.error).constData());
        QCOMPARE(out.lines, lines);
    }

    void longBodiesStayLinear()
    {
        // 30 000 short lines across many chunks arrive complete and in order.
        HostClient client(m_host->pairing());
        const Outcome out =
            collect(client.lines(kStreamPath, {{QStringLiteral("numbers"), QStringLiteral("30000")}}));
        QVERIFY2(!out.error, describe(out.error).constData());
        QCOMPARE(out.lines.size(), 30000);
        QCOMPARE(out.lines.first(), QByteArray("0"));
        QCOMPARE(out.lines.last(), QByteArray("29999"));
    }

    void overLongLineFailsAsMalformed()
    {
        HostClient client(m_host->pairing());
        Query query = streamQuery({"ok\n"});
        // Adds a line maxLineBytes + 70000 bytes long. The line before it still arrives, then the
        // stream fails as malformed.
        query.append({QStringLiteral("fill"), QString::number(LineStream::maxLineBytes + 70000)});
        const Outcome out = collect(client.lines(kStreamPath, query));
        QCOMPARE(out.lines, QList<QByteArray>{"ok"});
        QVERIFY(out.error);
        EXPECT_THROW(RelayError, e, expectthrow::rethrow(out.error));
        QCOMPARE(e->kind(), RelayError::Kind::malformed);
    }

    void statusOtherThan200EndsTheStream_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("transient");
        // Only 503 is transient; 201 and 302 also end the stream, so any status other than 200
        // does.
        QTest::newRow("404") << 404 << false;
        QTest::newRow("503") << 503 << true;
        QTest::newRow("201") << 201 << false;
        QTest::newRow("302") << 302 << false;
    }
    void statusOtherThan200EndsTheStream()
    {
        QFETCH(int, status);
        QFETCH(bool, transient);
        HostClient client(m_host->pairing());
        const Outcome out =
            collect(client.lines(kStreamPath, streamQuery({"{\"type\":\"ping\"}\n"}, 0, status)));
        QVERIFY(out.lines.isEmpty());
        QVERIFY(out.error);
        EXPECT_THROW(HostError, e, expectthrow::rethrow(out.error));
        QCOMPARE(e->statusCode(), status);
        // The same localized message is expected for every status.
        QCOMPARE(e->message(), L("服务正在响应，请稍候再试"));
        QCOMPARE(e->temporarilyUnreachable(), transient);
    }

    void missingEventStreamMarksTheHost()
    {
        // A pairing of its own, so no other test has marked this host.
        StandInHost host;
        HostClient client(host.pairing());
        // A new host starts unmarked.
        QVERIFY(!client.jobEventsUnsupported());
        const Outcome out = collect(client.jobEventLines(QStringLiteral("no-such-job")));
        QVERIFY(out.error);
        // A new HostClient on the same pairing sees the mark, so the mark follows the pairing, not
        // the client instance.
        QVERIFY(HostClient(host.pairing()).jobEventsUnsupported());
    }

    void otherFailuresDoNotMarkTheHost()
    {
        StandInHost host;
        HostClient client(host.pairing());
        // A 503 on the event path makes the stream fail without marking the host as lacking job
        // events.
        host.injectFaults(QJsonArray{QJsonObject{{"path", "jobs/j1/events"}, {"status", 503}}});
        const Outcome out = collect(client.jobEventLines(QStringLiteral("j1")));
        QVERIFY(out.error);
        QVERIFY(!client.jobEventsUnsupported());
    }

    void silenceLongerThanTheTimeoutEndsTheStream()
    {
        HostClient client(m_host->pairing(), 0.01); // 25 s of silence become 250 ms
        // The 1500 ms gap between chunks is far longer than the 250 ms scaled timeout.
        const Outcome out = collect(client.lines(kStreamPath, streamQuery({"a\n", "b\n"}, 1500)));
        QVERIFY(out.error);
        EXPECT_THROW(NetworkError, e, expectthrow::rethrow(out.error));
        QCOMPARE(e->code(), NetworkError::Code::timedOut);
    }

    void cancelKeepsQueuedLinesThenEnds()
    {
        HostClient client(m_host->pairing());
        auto stream = client.lines(kStreamPath, streamQuery({"a\nb\n", "c\n"}, 300));
        QCOMPARE(await(stream->next()), std::optional<QByteArray>("a"));
        // Cancel keeps "b", which is already buffered. The next read after the buffer empties
        // throws cancelled, and "c" is never returned.
        stream->cancel();
        QCOMPARE(await(stream->next()), std::optional<QByteArray>("b"));
        EXPECT_THROW(NetworkError, e, await(stream->next()));
        QCOMPARE(e->code(), NetworkError::Code::cancelled);
    }

    void badPathEndsTheStream()
    {
        HostClient client(m_host->pairing());
        // A ".." path segment makes the stream fail with a HostError.
        const Outcome out =
            collect(client.lines({QStringLiteral("jobs"), QStringLiteral(".."), QStringLiteral("events")}));
        QVERIFY(out.error);
        QVERIFY_THROWS_EXCEPTION(HostError, std::rethrow_exception(out.error));
    }

    void relayedPairingUsesTheSealedRoute()
    {
        // The relay base is a loopback port where nothing listens: a relayed
        // pairing's stream goes there (never straight to a host) and ends
        // with the transport's error.
        QTcpServer closed;
        // Listening and then closing yields a loopback port with nothing on it.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QUrl base(QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort()));
        closed.close();
        const OnlyRelays relays(base.toString().toUtf8());
        // Filler byte arrays of fixed lengths; only the host ID is used to build the relay
        // address.
        RelayChannel channel{QStringLiteral("host-1"), QByteArray(16, 'd'), QByteArray(32, 'q'),
                             QByteArray(32, 'r')};
        const Pairing relayed =
            Pairing::relayed(KnownRelays::address(base, channel.hostID), QStringLiteral("t"), channel);
        const Outcome out =
            collect(HostClient(relayed, RelayTransport::make())
                        .lines({QStringLiteral("jobs"), QStringLiteral("j"), QStringLiteral("events")}));
        QVERIFY(out.lines.isEmpty());
        EXPECT_THROW(NetworkError, e, expectthrow::rethrow(out.error));
        QCOMPARE(e->code(), NetworkError::Code::cannotConnectToHost);
    }

    void followsADemoJobToItsEnd()
    {
        HostClient client(m_host->pairing());
        // Starts a demo prompt job through the host so there is a real job whose events can be
        // followed.
        const QJsonObject sent =
            m_host->call("POST", QStringLiteral("jobs"),
                         QJsonObject{{"kind", "prompt"},
                                     {"accountId", "demo"},
                                     {"prompt", "stream me"},
                                     {"requestId", "8C3A0E0A-0000-4000-8000-000000000001"},
                                     {"cwd", QDir::tempPath()}});
        const QString jobId = sent.value("job").toObject().value("id").toString();
        QVERIFY(!jobId.isEmpty());
        const Outcome out = collect(client.jobEventLines(jobId));
        QVERIFY2(!out.error, describe(out.error).constData());
        // A finished demo job yields more than five event lines.
        QVERIFY(out.lines.size() > 5);
        // Every line is one JSON event; the stream ends with the ended job.
        for (const QByteArray &line : out.lines)
            QVERIFY(!QJsonDocument::fromJson(line).object().value("type").toString().isEmpty());
        const QJsonObject last = QJsonDocument::fromJson(out.lines.last()).object();
        QCOMPARE(last.value("type").toString(), QStringLiteral("job"));
        QCOMPARE(last.value("job").toObject().value("status").toString(), QStringLiteral("exited"));
    }
};

} // namespace testlinestream

QTEST_GUILESS_MAIN(testlinestream::TestLineStream)
#include "TestLineStream.moc"
