// The sealed transport's plain HTTP exchanges against a peer in this
// process that answers as each case asks: what a POST carries.
#include "Await.h"
#include "TestEnvironment.h"
#include "relay/detail/Transport.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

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
};

QTEST_GUILESS_MAIN(TestRelayTransport)
#include "TestRelayTransport.moc"
