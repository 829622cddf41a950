/*
 * Qt Test cases for two model types. They check how HostError decides that a failure means the
 * session was not found, and what description it gives. They also check that Pairing survives a
 * JSON round trip and that malformed JSON for it throws. Each test function gets a fresh
 * TestEnvironment, and the language setting lives in that environment.
 */
#include "TestEnvironment.h"
#include "model/HostError.h"
#include "model/Pairing.h"
#include "platform/JsonReader.h"

#include <QJsonDocument>
#include <QTest>

namespace testmodelcore {

class TestModelCore : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_env;

private slots:
    // A new environment for every test function means the English language set in
    // translatedNotFoundAndDescription cannot change the expectations of later cases.
    void init() { m_env = std::make_unique<TestEnvironment>(); }
    void cleanup() { m_env.reset(); }

    void sessionNotFound_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("status"); // -1: none
        QTest::addColumn<bool>("notFound");
        // Status 404 alone is enough: the message text is not looked at.
        QTest::newRow("404 any text") << "whatever" << 404 << true;
        QTest::newRow("source text") << "没有这条会话" << -1 << true;
        // A trailing blank makes the text differ from the source text, and 410 is not 404. The
        // match is therefore on the exact text or on status 404, nothing looser.
        QTest::newRow("exact only") << "没有这条会话 " << 410 << false;
        QTest::newRow("other") << "操作未完成，请稍后重试" << 500 << false;
    }
    void sessionNotFound()
    {
        QFETCH(QString, message);
        QFETCH(int, status);
        QFETCH(bool, notFound);
        // A negative status becomes no status code at all, so the source-text row tests the text
        // match alone. The flag is false in every row, and temporarilyUnreachable is expected
        // false for each.
        const HostError error(message, false, status < 0 ? std::nullopt : std::optional<int>(status));
        QCOMPARE(error.isSessionNotFound(), notFound);
        QVERIFY(!error.temporarilyUnreachable());
    }

    void translatedNotFoundAndDescription()
    {
        // The shipped English table translates the not-found text; a message
        // made in English still counts.
        m_env->localization().setLanguage(Language::english);
        const QString english = L("没有这条会话");
        // This guards that the English table really changes the text. Without it, the next check
        // would pass on the source text alone and prove nothing about translation.
        QVERIFY(english != QStringLiteral("没有这条会话"));
        QVERIFY(HostError(english).isSessionNotFound());
        // Description: a source text comes back translated, a host's own
        // text unchanged.
        QCOMPARE(HostError(QStringLiteral("没有这条会话")).errorDescription(), english);
        QCOMPARE(HostError(QStringLiteral("disk full on host")).errorDescription(), QStringLiteral("disk full on host"));
    }

    void pairingJson()
    {
        const Pairing direct(QUrl(QStringLiteral("http://127.0.0.1:43117")), QStringLiteral("tok"));
        const QJsonObject encoded = direct.toJson();
        // A direct pairing leaves the relay key out entirely rather than writing a null for it.
        QVERIFY(!encoded.contains(QStringLiteral("relay")));
        QCOMPARE(Pairing::fromJson(JsonReader(encoded)), direct);

        // Fixed bytes of 16 and 32 fill the channel's byte fields; they only need to come back
        // equal after the round trip.
        RelayChannel channel{QStringLiteral("host-1"), QByteArray(16, 'd'), QByteArray(32, 'q'), QByteArray(32, 'r')};
        const Pairing relayed = Pairing::relayed(QUrl(QStringLiteral("https://relay.example/h/host-1")),
                                                 QStringLiteral(" tok "), channel);
        const Pairing back = Pairing::fromJson(JsonReader(relayed.toJson()));
        QCOMPARE(back, relayed);
        // A token with blanks around it is also not trimmed by the relayed factory or by decoding.
        QCOMPARE(back.token, QStringLiteral(" tok ")); // stored unchanged
        // Equality covers the relay channel too: the same address and token without a channel
        // compare unequal.
        QVERIFY(!(Pairing(relayed.address, relayed.token) == relayed));
    }

    void pairingRejects_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("no token") << QByteArray(R"({"address":"http:\/\/a"})");
        QTest::newRow("token not text") << QByteArray(R"({"address":"http:\/\/a","token":1})");
        QTest::newRow("address not a URL") << QByteArray(R"({"address":"http:\/\/a b c","token":"t"})");
        QTest::newRow("empty address") << QByteArray(R"({"address":"","token":"t"})");
        // The relay object must carry every key, and its byte fields must decode as base64;
        // otherwise the whole pairing fails.
        QTest::newRow("relay missing key") << QByteArray(R"({"address":"http:\/\/a","token":"t","relay":{"hostID":"h"}})");
        QTest::newRow("relay not base64")
            << QByteArray(R"({"address":"http:\/\/a","token":"t","relay":{"hostID":"h","deviceID":"***","requestKey":"","replyKey":""}})");
    }
    void pairingRejects()
    {
        QFETCH(QByteArray, json);
        // Every row must throw DecodingError instead of yielding a Pairing. This includes an empty
        // address string, which is rejected just like text that does not parse as a URL.
        QVERIFY_THROWS_EXCEPTION(DecodingError, decodeJson<Pairing>(json));
    }
};

} // namespace testmodelcore

QTEST_GUILESS_MAIN(testmodelcore::TestModelCore)
#include "TestModelCore.moc"
