#include "Await.h"
#include "ChildProcesses.h"
#include "ExpectThrow.h"
#include "OnlyRelays.h"
#include "RelayFixture.h"
#include "TestEnvironment.h"
#include "host-client/HostClient.h"
#include "model/HostError.h"
#include "relay/LanRouter.h"
#include "relay/NetworkError.h"
#include "relay/RelayCrypto.h"
#include "relay/RelayError.h"
#include "relay/RelayProbe.h"
#include "relay/RelayRoutes.h"
#include "relay/RelayTransport.h"
#include "relay/SealedLines.h"
#include "text/Localization.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <QTest>

namespace testsealedlines {

namespace {
// Filled by collect(): at[i] is the clock's elapsed milliseconds when lines[i] arrived, so the two
// lists grow together, one entry per line.
struct Collected
{
    QList<QByteArray> lines;
    QList<qint64> at;
};

// A LAN address that answers one sealed stream with `answer(nonce)` (the
// request's nonce, which keys the answer's records) as a whole HTTP body,
// and closes: the network sees a complete answer, however the stream inside
// it ends.
class ShortStreamPeer final : public QObject
{
public:
    // Must be set before a request's body is complete, because serve calls it to build the entire
    // response body from the 12 nonce bytes cut out of the request.
    std::function<QByteArray(const QByteArray &nonce)> answer;

    ShortStreamPeer()
    {
        // Port 0 by default lets the system pick a free loopback port, which url() reads back.
        m_server.listen(QHostAddress::LocalHost);
        // Several connections can queue behind one signal, so the loop drains every pending
        // socket.
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort())); }

private:
    // Collects the request across readyRead calls until the blank line ending the head and
    // Content-Length body bytes have arrived, then writes one response and disconnects. A request
    // without Content-Length counts as having an empty body.
    void serve(QTcpSocket *socket)
    {
        // Shared by pointer so the bytes survive between readyRead calls; each call appends to the
        // same buffer.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // Lowering the head makes the header name match in any case; the digits of its value
            // are unchanged.
            const QByteArray head = buffer->left(end).toLower();
            const qsizetype at = head.indexOf("content-length:");
            const qsizetype length =
                at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
            // The body may arrive in several pieces, so wait until end + 4 + length bytes are
            // buffered.
            if (buffer->size() < end + 4 + length)
                return;
            // The envelope: a version byte, the device's 16 bytes, the nonce.
            const QByteArray body = answer(buffer->mid(end + 4 + 17, 12));
            // With Connection: close and an exact Content-Length, the client sees a complete HTTP
            // body whatever the sealed stream inside it holds.
            socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " +
                          QByteArray::number(body.size()) + "\r\n\r\n" + body);
            socket->disconnectFromHost();
        });
        // Frees each socket once it disconnects, instead of keeping it as the server's child until
        // the server is destroyed.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QTcpServer m_server;
};

// Awaits relayLines to its end, appending each line and its arrival time to out. out and clock
// must outlive the task, and any exception from relayLines reaches the awaiting test.
QCoro::Task<> collect(std::shared_ptr<RelayTransport> relay, Pairing pairing, QUrl url, Collected *out,
                      QElapsedTimer *clock)
{
    // Named, not a temporary of the co_await expression: this compiler
    // destroys such temporaries once too often.
    const std::function<void(const QByteArray &)> take = [out, clock](const QByteArray &line) {
        out->lines.append(line);
        out->at.append(clock->elapsed());
    };
    co_await SealedLines::relayLines(relay, pairing, url, take);
}
} // namespace

class TestSealedLines : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<StandInRelay> m_relay;
    std::unique_ptr<StandInHost> m_host;
    // One transport for all tests, so LAN router state set in one test carries into the next
    // unless it is cleared.
    std::shared_ptr<RelayTransport> m_relayState;
    Pairing m_pairing;

    // Turns "count=4&delayMs=300" into query items for the host's sealed-test/lines endpoint. Each
    // pair splits at its first '=', so a value may itself contain '=', and a pair without '=' gets
    // an empty value.
    QUrl linesUrl(const QString &query) const
    {
        Query items;
        for (const QString &pair : query.split(u'&', Qt::SkipEmptyParts))
            items.append({pair.section(u'=', 0, 0), pair.section(u'=', 1)});
        return HostClient(m_pairing).endpoint({QStringLiteral("sealed-test"), QStringLiteral("lines")},
                                              items);
    }

private slots:
    // Order matters: the host is built on the relay's base, useOnlyRelays is given that same base,
    // and then the transport is made and the host paired.
    void initTestCase()
    {
        m_env = std::make_unique<TestEnvironment>();
        m_relay = std::make_unique<StandInRelay>();
        m_host = std::make_unique<StandInHost>(sealedHostOptions(m_relay->base(), true));
        useOnlyRelays(m_relay->base().toString().toUtf8());
        m_relayState = RelayTransport::make();
        m_pairing = pairThroughRelay(*m_host, *m_relay, HostClient::transport());
    }

    // Four lines written 300 ms apart must arrive as n = 0..3 in order. The first and last
    // arrivals must be at least 700 ms apart (the gaps total 900), which fails if the lines were
    // held back until the stream ended.
    void linesArriveAsTheHostWritesThem()
    {
        Collected got;
        QElapsedTimer clock;
        clock.start();
        await(collect(m_relayState, m_pairing, linesUrl(QStringLiteral("count=4&delayMs=300")), &got, &clock));
        QCOMPARE(got.lines.size(), 4);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(QJsonDocument::fromJson(got.lines.at(i)).object().value("n").toInt(), i);
        // The first line was there long before the last was written.
        QVERIFY2(got.at.last() - got.at.first() >= 700,
                 qPrintable(QString::number(got.at.last() - got.at.first())));
    }

    // Each of the three lines carries a 300000-character pad, and each pad must come back with its
    // full length.
    void longLinesSpanManyRecords()
    {
        Collected got;
        QElapsedTimer clock;
        clock.start();
        await(collect(m_relayState, m_pairing, linesUrl(QStringLiteral("count=3&size=300000")), &got, &clock));
        QCOMPARE(got.lines.size(), 3);
        for (const QByteArray &line : got.lines)
            QCOMPARE(QJsonDocument::fromJson(line).object().value("pad").toString().size(), 300000);
    }

    // A pad ten past maxLineLength makes the line too long; relayLines throws a malformed
    // RelayError, and the callback never receives that line.
    void anOverlongLineEndsTheStream()
    {
        Collected got;
        QElapsedTimer clock;
        clock.start();
        EXPECT_THROW(
            RelayError, e,
            await(collect(m_relayState, m_pairing,
                          linesUrl(QStringLiteral("count=1&size=%1").arg(SealedLines::maxLineLength + 10)),
                          &got, &clock)));
        QCOMPARE(e->kind(), RelayError::Kind::malformed);
        QVERIFY(got.lines.isEmpty());
    }

    // An unknown endpoint yields the host's 404. The HostError keeps that status and the host's
    // message, and is not marked as temporarily unreachable.
    void hostRefusalCarriesItsMessage()
    {
        const QUrl url = HostClient(m_pairing).endpoint({QStringLiteral("no-such-stream")});
        EXPECT_THROW(HostError, e, await(SealedLines::relayLines(m_relayState, m_pairing, url, [](const QByteArray &) {})));
        QCOMPARE(e->statusCode(), std::optional<int>(404));
        QCOMPARE(e->message(), QStringLiteral("not found"));
        QVERIFY(!e->temporarilyUnreachable());
    }

    // Two injected relay faults. A 429 status must raise a RelayError of any kind, and the fault
    // named emptyOk must raise one of kind rejected.
    void relayRefusalIsMapped()
    {
        m_relay->injectFaults({QJsonObject{{"status", 429}}});
        QVERIFY_THROWS_EXCEPTION(RelayError, await(SealedLines::relayLines(m_relayState, m_pairing, linesUrl("count=1"),
                                                                           [](const QByteArray &) {})));
        m_relay->injectFaults({QJsonObject{{"emptyOk", true}}});
        EXPECT_THROW(
            RelayError, e,
            await(SealedLines::relayLines(m_relayState, m_pairing, linesUrl("count=1"), [](const QByteArray &) {})));
        QCOMPARE(e->kind(), RelayError::Kind::rejected);
    }

    // With a confirmed LAN address, two lines arrive while the relay's received count for the host
    // stays the same, so the stream went past the relay. The address is failed at the end so the
    // next test does not start on it.
    void streamsOverTheLanWhenConfirmed()
    {
        QVERIFY(confirmLan(*m_host, m_pairing.relay->hostID, m_relayState->lan()));
        const int before = m_relay->received(m_pairing.relay->hostID);
        Collected got;
        QElapsedTimer clock;
        clock.start();
        await(collect(m_relayState, m_pairing, linesUrl(QStringLiteral("count=2")), &got, &clock));
        QCOMPARE(got.lines.size(), 2);
        QCOMPARE(m_relay->received(m_pairing.relay->hostID), before);
        m_relayState->lan().failed(m_pairing.relay->hostID);
    }

    // The host is stopped just after the second line of a stream held for 60 s. relayLines must
    // end with a NetworkError or a hostOffline RelayError within 10 s, rather than waiting out the
    // hold.
    void hostStoppedMidStreamEndsWithATransportError()
    {
        Collected got;
        QElapsedTimer clock;
        clock.start();
        StandInHost *host = m_host.get();
        bool stopping = false;
        bool transportError = false;
        try {
            await(SealedLines::relayLines(m_relayState, m_pairing, linesUrl(QStringLiteral("count=2&hold=60000")),
                                          [&](const QByteArray &line) {
                                              got.lines.append(line);
                                              // stopping keeps the stop from being scheduled twice
                                              // if another line arrives before it runs.
                                              if (got.lines.size() == 2 && !stopping) {
                                                  stopping = true;
                                                  // A zero-delay timer runs the stop from the event
                                                  // loop, after the line callback has returned.
                                                  QTimer::singleShot(0, [host] { host->stop(); });
                                              }
                                          }),
                  20000);
        } catch (const NetworkError &) {
            transportError = true;
        } catch (const RelayError &e) {
            transportError = e.kind() == RelayError::Kind::hostOffline;
        }
        QVERIFY(transportError);
        QCOMPARE(got.lines.size(), 2);
        QVERIFY2(clock.elapsed() < 10000, "the broken stream was not noticed");
        // Brings the host back for the tests that follow.
        m_host->restart();
    }

    // The rows expect the error text only from a JSON object whose error member is a string and
    // whose other members are strings too. A number or object beside it, a non-string error, a
    // missing error member, an array, non-JSON or an empty body all give the localized fallback
    // message.
    void refusalMessage_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        const QString calm = L("服务正在响应，请稍候再试");
        QTest::newRow("error text") << QByteArray(R"({"error":"gone"})") << "gone";
        QTest::newRow("texts only") << QByteArray(R"({"error":"gone","code":"E1"})") << "gone";
        QTest::newRow("a number beside it") << QByteArray(R"({"error":"gone","code":7})") << calm;
        QTest::newRow("a nested object") << QByteArray(R"({"error":"gone","detail":{}})") << calm;
        QTest::newRow("error not a text") << QByteArray(R"({"error":404})") << calm;
        QTest::newRow("no error member") << QByteArray(R"({"reason":"gone"})") << calm;
        QTest::newRow("an array") << QByteArray(R"(["gone"])") << calm;
        QTest::newRow("not JSON") << QByteArray("gone") << calm;
        QTest::newRow("empty") << QByteArray() << calm;
    }
    void refusalMessage()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QCOMPARE(SealedLines::refusalMessage(body), message);
    }

    // A LAN address that cannot be reached is dropped; one whose stream
    // breaks after its answer began is kept.
    void theLanAddressIsDroppedOnlyBeforeTheAnswer()
    {
        const QString hostID = m_pairing.relay->hostID;
        const childprocess::ReservedPort closed; // nothing listens there, nor may start to
        const QUrl nowhere(QStringLiteral("http://127.0.0.1:%1").arg(closed.port()));
        // Points the router at the closed port, so the stream fails before any answer begins.
        m_relayState->lan().use(nowhere, hostID);
        QVERIFY_THROWS_EXCEPTION(NetworkError, await(SealedLines::relayLines(m_relayState, m_pairing, linesUrl("count=1"),
                                                                             [](const QByteArray &) {})));
        // The unreachable address has been removed from the router.
        QCOMPARE(m_relayState->lan().active(hostID), std::nullopt);

        // Second half: a working, confirmed address whose stream breaks after its first line.
        QVERIFY(confirmLan(*m_host, hostID, m_relayState->lan()));
        const std::optional<QUrl> lan = m_relayState->lan().active(hostID);
        QVERIFY(lan);
        StandInHost *host = m_host.get();
        int lines = 0;
        QVERIFY_THROWS_EXCEPTION(
            NetworkError,
            await(SealedLines::relayLines(m_relayState, m_pairing, linesUrl(QStringLiteral("count=1&hold=60000")),
                                          [&](const QByteArray &) {
                                              // The pre-increment makes only the first line
                                              // schedule the stop.
                                              if (++lines == 1)
                                                  QTimer::singleShot(0, [host] { host->stop(); });
                                          }),
                  20000));
        QCOMPARE(lines, 1);
        // A break after the answer began leaves the same address active.
        QCOMPARE(m_relayState->lan().active(hostID), lan);
        m_relayState->lan().failed(hostID);
        m_host->restart();
    }

    // An answer whose head opened and that ends before its last record, in
    // a body the network sees whole, is a connection cut on the way: its
    // lines so far arrive and the address is kept. Bytes that never open
    // a record are no answer.
    void aStreamCutAfterItsHeadIsALostConnection()
    {
        const QString hostID = m_pairing.relay->hostID;
        const RelayChannel channel = *m_pairing.relay;
        ShortStreamPeer peer;
        m_relayState->lan().use(peer.url(), hostID);
        // One sealed record under the key derived from the channel and this request's nonce. It
        // holds a 4-byte big-endian head length (14, the size of {"status":200}), that head, and
        // the line "one\n".
        peer.answer = [channel](const QByteArray &nonce) {
            const QByteArray head = "{\"status\":200}";
            QByteArray length(4, Qt::Uninitialized);
            qToBigEndian(quint32(head.size()), length.data());
            return RelayCrypto::sealRecord(length + head + "one\n", 0, false,
                                           RelayCrypto::recordKey(channel, nonce), channel);
        };
        QList<QByteArray> lines;
        QVERIFY_THROWS_EXCEPTION(NetworkError,
                                 await(SealedLines::relayLines(m_relayState, m_pairing, linesUrl("count=1"),
                                                               [&](const QByteArray &line) { lines.append(line); }),
                                       20000));
        // The line that arrived before the cut is delivered without its newline, and the peer's
        // address stays active.
        QCOMPARE(lines, QList<QByteArray>{"one"});
        QCOMPARE(m_relayState->lan().active(hostID), std::optional<QUrl>(peer.url()));

        // A record's frame that promises more than the body holds.
        peer.answer = [](const QByteArray &) { return QByteArray("\x00\x00\x00\x40\x00", 5); };
        // Bytes that never open a record must fail as malformed, not as a lost connection.
        try {
            await(SealedLines::relayLines(m_relayState, m_pairing, linesUrl("count=1"), [](const QByteArray &) {}),
                  20000);
            QFAIL("a body of no record was taken");
        } catch (const RelayError &error) {
            QCOMPARE(error.kind(), RelayError::Kind::malformed);
        }
        // Clears the peer's address before the peer goes out of scope.
        m_relayState->lan().failed(hostID);
    }
};

} // namespace testsealedlines

// Uses a non-GUI application object, since no widgets are involved.
QTEST_GUILESS_MAIN(testsealedlines::TestSealedLines)
#include "TestSealedLines.moc"
