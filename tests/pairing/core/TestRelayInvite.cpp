/*
 * Checks RelayInvite::parse against pairing links built from fixed parts, and checks
 * pairedDeviceName against its fallbacks. The helpers in the anonymous namespace assemble an
 * accepted link, and most data rows change one part of it so that a single rule decides
 * acceptance. The parse slot only asks whether a value came back. The remaining slots look at the
 * parsed fields, the host URL derived from them, and key text with percent-escaped '+' and '/'.
 */
#include "pairing/core/RelayInvite.h"

#include <QTest>

namespace testrelayinvite {

namespace {
// Thirty-two lower-case hex digits; rows below reject upper case and lengths of 31 or 33.
const QString kHostID = QStringLiteral("0123456789abcdef0123456789abcdef");
// 32 bytes whose base64 holds both "+" and "/".
const QByteArray kKey =
    QByteArray::fromHex("fbefbefbefbeffffffffffffffffffffffffffffffffffffffffffffffff0001");
// Forty-seven characters: the vpi_ prefix and a 43-character body whose full-string indices 9 to
// 11 hold '-', '_' and '9', so the accepted form already uses the base64url letters.
const QString kInvite = QStringLiteral("vpi_") + QString(43, u'A').replace(5, 3, QStringLiteral("-_9"));

// Standard base64 with '=' fill; for 32 bytes that is 44 characters ending in one '=', which the
// rows that chop one character rely on.
QString relayInviteKey()
{
    return QString::fromLatin1(kKey.toBase64());
}

// Default arguments give the accepted form and each row overrides one part; parts are inserted as
// written, without percent-encoding, so a row can pass raw '%0A' or '%%'.
QString relayInviteLink(const QString &relay = QStringLiteral("https://relay.example.test"),
                        const QString &id = kHostID, const QString &key = relayInviteKey(),
                        const QString &invite = kInvite)
{
    // One arg call with four strings substitutes every marker in a single pass, so a '%' inside an
    // inserted part is not read as another marker.
    return QStringLiteral("virurevor://pair?relay=%1&id=%2&key=%3#%4").arg(relay, id, key, invite);
}
} // namespace

class TestRelayInvite : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs a link with whether parse should yield a value; the scheme matches in any
    // case but the host pair does not, and any path after it, even a lone '/', is refused.
    void parse_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("accepted");

        QTest::newRow("the plain form") << relayInviteLink() << true;
        QTest::newRow("scheme in capitals")
            << relayInviteLink().replace(QStringLiteral("virurevor"), QStringLiteral("VIRUREVOR")) << true;
        QTest::newRow("host in capitals")
            << relayInviteLink().replace(QStringLiteral("//pair"), QStringLiteral("//PAIR")) << false;
        QTest::newRow("other scheme")
            << relayInviteLink().replace(QStringLiteral("virurevor:"), QStringLiteral("https:")) << false;
        QTest::newRow("other host") << relayInviteLink().replace(QStringLiteral("//pair"),
                                                                 QStringLiteral("//pairs"))
                                    << false;
        QTest::newRow("a slash as path")
            << relayInviteLink().replace(QStringLiteral("pair?"), QStringLiteral("pair/?")) << false;
        QTest::newRow("a path") << relayInviteLink().replace(QStringLiteral("pair?"),
                                                             QStringLiteral("pair/x?"))
                                << false;
        // Query items may come in any order, and an unknown item such as extra is ignored.
        QTest::newRow("items in another order")
            << QStringLiteral("virurevor://pair?key=%1&id=%2&relay=https://r.test&extra=1#%3")
                   .arg(relayInviteKey(), kHostID, kInvite)
            << true;
        QTest::newRow("http on 127.0.0.1 with a port")
            << relayInviteLink(QStringLiteral("http://127.0.0.1:8443")) << true;
        QTest::newRow("http on localhost") << relayInviteLink(QStringLiteral("http://localhost:9")) << true;
        QTest::newRow("http elsewhere")
            << relayInviteLink(QStringLiteral("http://relay.example.test")) << false;
        // The space and bare '%%' keep this relay from reading as a URL.
        QTest::newRow("relay not a URL") << relayInviteLink(QStringLiteral("ht tp://%%")) << false;
        QTest::newRow("relay missing")
            << relayInviteLink().replace(QStringLiteral("relay="), QStringLiteral("relayx=")) << false;
        // A relay item with no '=' carries no value and the link fails.
        QTest::newRow("relay without =") << QStringLiteral("virurevor://pair?relay&id=%1&key=%2#%3")
                                                .arg(kHostID, relayInviteKey(), kInvite)
                                         << false;
        QTest::newRow("id upper-case")
            << relayInviteLink(QStringLiteral("https://r.test"), kHostID.toUpper()) << false;
        QTest::newRow("id of 31") << relayInviteLink(QStringLiteral("https://r.test"), kHostID.left(31))
                                  << false;
        QTest::newRow("id of 33") << relayInviteLink(QStringLiteral("https://r.test"), kHostID + u'0')
                                  << false;
        // "$" alone would also match before a final line break.
        QTest::newRow("id with a trailing line break")
            << relayInviteLink(QStringLiteral("https://r.test"), kHostID + QStringLiteral("%0A")) << false;
        QTest::newRow("id with a trailing carriage return and line break")
            << relayInviteLink(QStringLiteral("https://r.test"), kHostID + QStringLiteral("%0D%0A")) << false;
        // Chopping drops the single '=' fill, so once '%0A' is decoded the key is again 44
        // characters but ends in a line break.
        QTest::newRow("key with a trailing line break in place of its fill")
            << relayInviteLink(QStringLiteral("https://r.test"), kHostID,
                               relayInviteKey().chopped(1) + QStringLiteral("%0A"))
            << false;
        QTest::newRow("invite with a trailing line break")
            << relayInviteLink(QStringLiteral("https://r.test"), kHostID, relayInviteKey(),
                               kInvite.chopped(1) + QStringLiteral("%0A"))
            << false;
        // Base64url spells '+' and '/' as '-' and '_'; the key must use the standard alphabet.
        QTest::newRow("key in base64url")
            << relayInviteLink(QStringLiteral("https://r.test"), kHostID,
                               QString::fromLatin1(kKey.toBase64(QByteArray::Base64UrlEncoding)))
            << false;
        // The fill is required: 43 characters without the final '=' fail.
        QTest::newRow("key without its fill")
            << relayInviteLink(QStringLiteral("https://r.test"), kHostID, relayInviteKey().chopped(1))
            << false;
        QTest::newRow("key of 31 bytes") << relayInviteLink(QStringLiteral("https://r.test"), kHostID,
                                                            QString::fromLatin1(kKey.left(31).toBase64()))
                                         << false;
        QTest::newRow("key of 33 bytes") << relayInviteLink(QStringLiteral("https://r.test"), kHostID,
                                                            QString::fromLatin1((kKey + 'x').toBase64()))
                                         << false;
        // section keeps only the text before the first '#', so the invite is gone.
        QTest::newRow("no fragment") << relayInviteLink().section(u'#', 0, 0) << false;
        // The body after the prefix must be exactly 43 characters: 42 and 44 both fail.
        QTest::newRow("invite of 42") << relayInviteLink(QStringLiteral("https://r.test"), kHostID,
                                                         relayInviteKey(), kInvite.chopped(1))
                                      << false;
        QTest::newRow("invite of 44")
            << relayInviteLink(QStringLiteral("https://r.test"), kHostID, relayInviteKey(), kInvite + u'A')
            << false;
        // Replaces the '_' at index 10, so the length stays 47 and only the alphabet is wrong.
        QTest::newRow("invite with +")
            << relayInviteLink(QStringLiteral("https://r.test"), kHostID, relayInviteKey(),
                               kInvite.left(10) + u'+' + kInvite.mid(11))
            << false;
        QTest::newRow("invite with /")
            << relayInviteLink(QStringLiteral("https://r.test"), kHostID, relayInviteKey(),
                               kInvite.left(10) + u'/' + kInvite.mid(11))
            << false;
        // Same length, but the prefix must be vpi_.
        QTest::newRow("other prefix")
            << relayInviteLink(QStringLiteral("https://r.test"), kHostID, relayInviteKey(),
                               QStringLiteral("abc_") + kInvite.mid(4))
            << false;
        // With a repeated id the first occurrence is taken: a bad second id still passes, and a
        // bad first id fails even though a good one follows.
        QTest::newRow("second id is bad, first counts")
            << relayInviteLink().replace(QStringLiteral("&key="), QStringLiteral("&id=XYZ&key=")) << true;
        QTest::newRow("first id is bad, second not consulted")
            << relayInviteLink().replace(QStringLiteral("?relay="), QStringLiteral("?id=XYZ&relay="))
            << false;
        // A null QString is refused.
        QTest::newRow("empty text") << QString() << false;
    }

    void parse()
    {
        QFETCH(QString, link);
        QFETCH(bool, accepted);
        // Only the presence of a result is compared; the parsed fields are checked in
        // theOfferKeepsWhatTheLinkSays.
        QCOMPARE(RelayInvite::parse(link).has_value(), accepted);
    }

    void theOfferKeepsWhatTheLinkSays()
    {
        // A relay with upper-case letters in its host and a path ending in '/'.
        const auto invite =
            RelayInvite::parse(relayInviteLink(QStringLiteral("https://Relay.example.test/base/")));
        QVERIFY(invite);
        QCOMPARE(invite->relay.hostID, kHostID);
        QCOMPARE(invite->relay.hostPublicKey, kKey);
        QCOMPARE(invite->relay.invite, kInvite); // with its prefix
        // The base path keeps its trailing slash.
        QCOMPARE(invite->relay.base.path(), QStringLiteral("/base/"));
        // host() is the base text followed by h/ and the host id, so with this base it ends in
        // /base/h/ plus the id.
        QCOMPARE(invite->host().toString(), invite->relay.base.toString() + QStringLiteral("h/") + kHostID);
        // Parsing the same text twice compares equal through the optional's ==.
        QCOMPARE(RelayInvite::parse(relayInviteLink(QStringLiteral("https://Relay.example.test/base/"))),
                 invite);
    }

    void escapedPlusSignsDecodeToTheSameKey()
    {
        // The key must hold a '+' for this test to mean anything.
        QVERIFY(relayInviteKey().contains(u'+'));
        QString escaped = relayInviteKey();
        escaped.replace(u'+', QStringLiteral("%2B")).replace(u'/', QStringLiteral("%2F"));
        const auto plain = RelayInvite::parse(relayInviteLink());
        const auto encoded = RelayInvite::parse(
            relayInviteLink(QStringLiteral("https://relay.example.test"), kHostID, escaped));
        QVERIFY(plain && encoded);
        // The key from %2B and %2F matches the one from raw '+' and '/'; since the plain form
        // decodes to kKey, a raw '+' in the query is not turned into a space.
        QCOMPARE(encoded->relay.hostPublicKey, plain->relay.hostPublicKey);
    }

    void deviceName_data()
    {
        QTest::addColumn<QString>("pretty");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("expected");
        // The pretty name wins when present.
        QTest::newRow("pretty name first") << "Ann's laptop"
                                           << "ann-lt"
                                           << "Ann's laptop";
        // A pretty name of only spaces falls back to the host name.
        QTest::newRow("host name next") << "  "
                                        << "ann-lt"
                                        << "ann-lt";
        // With both empty the result is Linux.
        QTest::newRow("neither") << ""
                                 << ""
                                 << "Linux";
    }

    void deviceName()
    {
        QFETCH(QString, pretty);
        QFETCH(QString, host);
        QFETCH(QString, expected);
        QCOMPARE(pairedDeviceName(pretty, host), expected);
        // The overload without arguments is checked not to come back empty.
        QVERIFY(!pairedDeviceName().isEmpty());
    }
};

} // namespace testrelayinvite

// Creates a QCoreApplication with no GUI before running the slots.
QTEST_GUILESS_MAIN(testrelayinvite::TestRelayInvite)
#include "TestRelayInvite.moc"
