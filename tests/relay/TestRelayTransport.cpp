// The sealed transport's plain HTTP exchanges against a peer in this
// process that answers as each case asks: what a POST carries, how long a
// LAN ping may take, and which address a probe makes active.
#include "Await.h"
#include "TestEnvironment.h"
#include "platform/Clock.h"
#include "relay/LanRouter.h"
#include "relay/detail/Transport.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

namespace testrelaytransport {

namespace {
// An HTTP peer on one loopback address. Each connection's request head is
// kept; the answer follows `mode`:
//   "answer"  200 with `body` at once (after `delay` ms when set);
//   "silent"  reads the request and never answers;
//   "trickle" sends the head, then one byte of body every 100 ms.
class RawPeer final : public QObject
{
public:
    explicit RawPeer(const QHostAddress &address, quint16 port = 0)
    {
        m_server.listen(address, port);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }
    bool listening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    QUrl url() const
    {
        return QUrl(QStringLiteral("http://%1:%2").arg(m_server.serverAddress().toString()).arg(port()));
    }

    QString mode = QStringLiteral("answer");
    QByteArray body;
    int delay = 0;
    QList<QByteArray> heads;
    int answered = 0;

private:
    void serve(QTcpSocket *socket)
    {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0 || buffer->isEmpty())
                return;
            heads.append(buffer->left(end).toLower());
            buffer->clear();
            respond(socket);
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    void respond(QTcpSocket *socket)
    {
        const QPointer<QTcpSocket> peer(socket);
        if (mode == u"silent")
            return;
        if (mode == u"trickle") {
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
            auto *drip = new QTimer(socket);
            connect(drip, &QTimer::timeout, socket, [socket] { socket->write("x"); });
            drip->start(100);
            return;
        }
        QTimer::singleShot(delay, this, [this, peer] {
            if (!peer)
                return;
            peer->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" +
                        body);
            ++answered;
        });
    }

    QTcpServer m_server;
};

bool hasHeader(const QByteArray &head, const QByteArray &name)
{
    return head.contains("\r\n" + name + ':');
}
} // namespace

class TestRelayTransport : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<QNetworkAccessManager> m_session;

private slots:
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        m_session.reset(relaydetail::newSession());
    }
    void cleanup()
    {
        m_session.reset();
        m_env.reset();
    }

    // The invite redemption goes without a type (a form type would tell the
    // relay something false); the sealed requests say what they carry.
    void postNamesItsTypeOnlyWhenAsked_data()
    {
        QTest::addColumn<bool>("octetStream");
        QTest::addColumn<QByteArray>("contentType");
        QTest::newRow("redemption") << false << QByteArray();
        QTest::newRow("sealed request") << true << QByteArray("application/octet-stream");
    }
    void postNamesItsTypeOnlyWhenAsked()
    {
        QFETCH(bool, octetStream);
        QFETCH(QByteArray, contentType);
        RawPeer peer(QHostAddress::LocalHost);
        peer.body = "ok";
        const relaydetail::PostOutcome outcome =
            await(relaydetail::post(m_session.get(), relaydetail::routeTarget(peer.url()),
                                    QByteArray(60, '\x02'), 10, octetStream, {}));
        QCOMPARE(outcome.status, 200);
        QCOMPARE(peer.heads.size(), 1);
        const QByteArray head = peer.heads.first();
        QVERIFY2(head.startsWith("post /r "), head.constData());
        QVERIFY(head.contains("\r\ncontent-length: 60"));
        if (contentType.isEmpty())
            QVERIFY2(!hasHeader(head, "content-type"), head.constData());
        else
            QVERIFY2(head.contains("\r\ncontent-type: " + contentType), head.constData());
    }

    // A ping is bounded whatever the peer does: silence ends it after a
    // quarter of a second, a body that trickles in after six tenths.
    void pingsAreBounded_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("answers");
        QTest::newRow("the fingerprint") << "answer" << QByteArray("fp-1") << true;
        QTest::newRow("another text") << "answer" << QByteArray("fp-2") << false;
        QTest::newRow("with a line feed") << "answer" << QByteArray("fp-1\n") << false;
        QTest::newRow("silent") << "silent" << QByteArray() << false;
        QTest::newRow("trickling") << "trickle" << QByteArray() << false;
    }
    void pingsAreBounded()
    {
        QFETCH(QString, mode);
        QFETCH(QByteArray, body);
        QFETCH(bool, answers);
        RawPeer peer(QHostAddress::LocalHost);
        peer.mode = mode;
        peer.body = body;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(await(LanRouter::answers(peer.url(), QStringLiteral("fp-1"))), answers);
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(peer.heads.size(), 1);
        QVERIFY(peer.heads.first().startsWith("get /lan/ping "));
    }

    // The probe's winner is the address that answered first as the host,
    // not the one listed first.
    void theFirstAddressToAnswerWins()
    {
        ManualClock clock;
        Clock *previous = Clock::setShared(&clock);
        std::shared_ptr<LanRouter> router = LanRouter::make();
        // Two peers on one port, on two loopback addresses.
        std::unique_ptr<RawPeer> fast;
        std::unique_ptr<RawPeer> slow;
        for (int i = 0; i < 20 && !(fast && slow && slow->listening()); ++i) {
            fast = std::make_unique<RawPeer>(QHostAddress(QStringLiteral("127.0.0.2")));
            QVERIFY(fast->listening());
            slow = std::make_unique<RawPeer>(QHostAddress::LocalHost, fast->port());
        }
        QVERIFY(slow->listening());
        fast->body = slow->body = "fp-1";
        // The first address answers as the host too, a little later.
        slow->delay = 200;
        router->update(QStringLiteral("h1"),
                       LanCandidates{fast->port(), {QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2")},
                                     QStringLiteral("fp-1")});
        await(router->settle());
        QCOMPARE(router->active(QStringLiteral("h1")), std::optional<QUrl>(fast->url()));
        QCOMPARE(fast->answered, 1);
        router.reset();
        Clock::setShared(previous);
    }
};

} // namespace testrelaytransport

QTEST_GUILESS_MAIN(testrelaytransport::TestRelayTransport)
#include "TestRelayTransport.moc"
