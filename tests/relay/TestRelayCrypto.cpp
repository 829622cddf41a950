/*
 * Exercises RelayCrypto's sealed relay format in both directions. A request's plaintext is a
 * four-byte big-endian JSON length, the JSON head, then the body. It is sealed into an envelope
 * made of a kind byte, the device id, a 12-byte nonce and the ciphertext with its tag. A reply is
 * a stream of length-prefixed records sealed with one key derived from the channel and the request
 * nonce. Helpers build a fixed channel and frame reply plaintext at chosen record boundaries. The
 * slots check round trips, tampering, malformed streams, the mapping of relay failures and
 * RelayRecordReader, which must yield the same bytes however the stream is cut.
 */
#include "platform/Crypto.h"
#include "platform/JsonReader.h"
#include "relay/RelayCrypto.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QtEndian>

namespace testrelaycrypto {

namespace {
// A fixed channel with a 16-byte device id and 32-byte request and reply keys, so every slot seals
// and opens with the same values.
RelayChannel testChannel()
{
    RelayChannel channel;
    channel.hostID = QStringLiteral("host-7f3a");
    channel.deviceID = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    channel.requestKey = QByteArray(32, 'q');
    channel.replyKey = QByteArray(32, 'r');
    return channel;
}

// Four big-endian bytes, the form of the JSON length in the plaintext and of a record's length
// field.
QByteArray be32(quint32 value)
{
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian(value, out.data());
    return out;
}

// Reply plaintext as RelayCrypto::reply reads it: the header JSON's length, the JSON, then the
// body, which has no length of its own.
QByteArray replyPlaintext(const QByteArray &headerJson, const QByteArray &body)
{
    return be32(quint32(headerJson.size())) + headerJson + body;
}

// Splits the plaintext at the given sizes into records, the last one final.
QByteArray framed(const QByteArray &plaintext, const QList<int> &sizes, const RelayChannel &channel,
                  const QByteArray &nonce)
{
    // One key serves every record of a reply; it is derived from the channel and the request
    // nonce.
    const QByteArray key = RelayCrypto::recordKey(channel, nonce);
    QByteArray out;
    qsizetype at = 0;
    // Counters start at 0 and rise by one per record. With sizes {7}, counter 0 seals 7 bytes and
    // counter 1 seals the final rest.
    quint64 counter = 0;
    for (int size : sizes) {
        out += RelayCrypto::sealRecord(plaintext.mid(at, size), counter++, false, key, channel);
        at += size;
    }
    // What is left after the listed sizes goes into the final record. An empty size list gives one
    // final record holding everything; mid past the end gives an empty final record.
    out += RelayCrypto::sealRecord(plaintext.mid(at), counter, true, key, channel);
    return out;
}

const QByteArray kNonce = QByteArray::fromHex("0102030405060708090a0b0c");
// The header has status 201 and two headers. The etag's quotes are escaped in the JSON and must
// reach the caller as plain quotes.
const QByteArray kHeader = "{\"status\":201,\"headers\":{\"etag\":\"\\\"v2\\\"\",\"x-host-ms\":\"4\"}}";

// How a row expects opening to fail: a RelayError of kind malformed, a
// Crypto::AuthenticationError, or a DecodingError.
enum class Failure { malformed, authentication, decoding };
} // namespace
} // namespace testrelaycrypto

// Registered so that Failure can serve as a QTest data column.
Q_DECLARE_METATYPE(testrelaycrypto::Failure)

namespace testrelaycrypto {

class TestRelayCrypto : public QObject
{
    Q_OBJECT
private slots:
    void envelopeCarriesTheRequestSealedForTheHost()
    {
        const RelayChannel channel = testChannel();
        // With an empty body, the plaintext ends right after the JSON.
        const QByteArray plaintext = RelayCrypto::request("GET", QStringLiteral("/api/jobs?account=a"),
                                                          {{"x-vantoro-token", "tok"}}, {});
        const quint32 jsonLength = qFromBigEndian<quint32>(plaintext.constData());
        QCOMPARE(qsizetype(4 + jsonLength), plaintext.size()); // a GET ends right after its JSON
        const QJsonObject json = QJsonDocument::fromJson(plaintext.mid(4)).object();
        QCOMPARE(json.value("method").toString(), QStringLiteral("GET"));
        QCOMPARE(json.value("path").toString(), QStringLiteral("/api/jobs?account=a"));
        QCOMPARE(json.value("headers").toObject().value("x-vantoro-token").toString(), QStringLiteral("tok"));
        // The id must be 36 characters long with no lower-case letters.
        const QString id = json.value("id").toString();
        QCOMPARE(id.size(), 36);
        QCOMPARE(id, id.toUpper());
        // A ts above 1e12 rules out a time counted in seconds; milliseconds since the epoch exceed
        // it.
        QVERIFY(json.value("ts").toDouble() > 1.0e12);

        // Sealing the same plaintext twice must draw two different nonces.
        const auto a = RelayCrypto::sealEnvelope(channel, plaintext);
        const auto b = RelayCrypto::sealEnvelope(channel, plaintext);
        // The 45 bytes of overhead are a 29-byte head (kind byte, 16-byte device id, 12-byte
        // nonce) plus a 16-byte tag.
        QCOMPARE(a.bytes.size(), plaintext.size() + 45);
        QCOMPARE(a.bytes.at(0), char(1));
        QCOMPARE(a.bytes.mid(1, 16), channel.deviceID);
        QCOMPARE(a.bytes.mid(17, 12), a.nonce);
        QVERIFY(a.nonce != b.nonce);
        // The additional data binds the host id, the device id and the request word. Opening with
        // the request key checks all three even though the host id is not in the envelope.
        const QByteArray aad = RelayCrypto::aad(channel.hostID, channel.deviceID, RelayCrypto::requestWord);
        QCOMPARE(RelayCrypto::open(a.bytes.mid(29), channel.requestKey, a.nonce, aad), plaintext);
        QCOMPARE(RelayCrypto::open(b.bytes.mid(29), channel.requestKey, b.nonce, aad), plaintext);

        const QByteArray again = RelayCrypto::request("GET", QStringLiteral("/api/jobs"), {}, "body");
        // With the 4-byte body, the JSON runs from byte 4 to 4 bytes before the end. Each request
        // gets a new id.
        QVERIFY(QJsonDocument::fromJson(again.mid(4, again.size() - 8)).object().value("id") != json.value("id"));
        QVERIFY(again.endsWith("body"));
    }

    void requestSealedInPlaceOpensAsTheHostOpensIt()
    {
        const RelayChannel channel = testChannel();
        // A body of 70003 bytes with a recognisable end, sealed in a single sealRequest call.
        const QByteArray body = QByteArray(70000, 'b') + "end";
        const auto envelope = RelayCrypto::sealRequest(channel, "POST", QStringLiteral("/api/jobs"),
                                                       {{"x-vantoro-token", "tok"}}, body);
        QCOMPARE(envelope.bytes.mid(0, 29), QByteArray(1, '\x01') + channel.deviceID + envelope.nonce);
        // The output buffer starts out holding unrelated bytes. openEnvelope must replace them, as
        // the size check against the envelope shows.
        QByteArray opened = "left over from an earlier, longer request";
        RelayCrypto::openEnvelope(channel, envelope.bytes, opened);
        const quint32 jsonLength = qFromBigEndian<quint32>(opened.constData());
        const QJsonObject json = QJsonDocument::fromJson(opened.mid(4, jsonLength)).object();
        QCOMPARE(json.value("method").toString(), QStringLiteral("POST"));
        QCOMPARE(json.value("path").toString(), QStringLiteral("/api/jobs"));
        QCOMPARE(json.value("headers").toObject().value("x-vantoro-token").toString(), QStringLiteral("tok"));
        QCOMPARE(opened.mid(4 + jsonLength), body);
        QCOMPARE(envelope.bytes.size(), opened.size() + 45);

        // One envelope and one opened buffer serve body after body.
        RelayCrypto::Envelope reused;
        // The bodies shrink from 5000 bytes to 5 to none. Each reuse must resize both the envelope
        // and the opened buffer to the new body.
        for (const QByteArray &next : {QByteArray(5000, 'x'), QByteArray("short"), QByteArray()}) {
            RelayCrypto::sealEnvelope(channel, next, reused);
            QCOMPARE(reused.bytes.size(), next.size() + 45);
            RelayCrypto::openEnvelope(channel, reused.bytes, opened);
            QCOMPARE(opened, next);
        }
    }

    void openingRefusesWhatIsNotTheDevicesEnvelope_data()
    {
        QTest::addColumn<QByteArray>("envelope");
        QTest::addColumn<Failure>("failure");
        const RelayChannel channel = testChannel();
        // One good envelope under the test channel; each row spoils it in one way.
        const QByteArray good = RelayCrypto::sealEnvelope(channel, "hello").bytes;
        RelayChannel other = channel;
        // Changing one byte of the device id names a device other than the channel's. It must be
        // refused as malformed, not as an authentication failure.
        other.deviceID[15] = 'x';
        QTest::newRow("another device") << RelayCrypto::sealEnvelope(other, "hello").bytes << Failure::malformed;
        // Only kind byte 1 is accepted.
        QTest::newRow("kind 2") << (QByteArray(1, '\x02') + good.mid(1)) << Failure::malformed;
        // 44 bytes is one short of the 45-byte head and tag.
        QTest::newRow("shorter than head and tag") << good.left(44) << Failure::malformed;
        QTest::newRow("tag altered") << (good.left(good.size() - 1) + char(good.back() ^ 1)) << Failure::authentication;
        // Byte 20 lies within the nonce (bytes 17 to 28).
        QTest::newRow("nonce altered") << (good.left(20) + char(good.at(20) ^ 1) + good.mid(21))
                                       << Failure::authentication;
    }
    void openingRefusesWhatIsNotTheDevicesEnvelope()
    {
        QFETCH(QByteArray, envelope);
        QFETCH(Failure, failure);
        QByteArray opened;
        // Each caught type must match the row; any other exception leaves the slot.
        try {
            RelayCrypto::openEnvelope(testChannel(), envelope, opened);
            QFAIL("opened");
        } catch (const RelayError &e) {
            QCOMPARE(failure, Failure::malformed);
            QCOMPARE(e.kind(), RelayError::Kind::malformed);
        } catch (const Crypto::AuthenticationError &) {
            QCOMPARE(failure, Failure::authentication);
            // Nothing of what did not authenticate is left to read.
            QCOMPARE(opened.count('\0'), opened.size());
        }
    }

    void tamperingWithAnyEnvelopeByteIsRejected()
    {
        const RelayChannel channel = testChannel();
        const auto envelope = RelayCrypto::sealEnvelope(channel, RelayCrypto::request("POST", "/api/jobs", {}, "{}"));
        const QByteArray aad = RelayCrypto::aad(channel.hostID, channel.deviceID, RelayCrypto::requestWord);
        // Every byte from the nonce on is covered by the tag (the device id
        // and kind select the key and are covered through the aad).
        for (qsizetype i = 17; i < envelope.bytes.size(); ++i) {
            QByteArray altered = envelope.bytes;
            // XOR with 0x40 flips one bit in each byte in turn. The nonce is read from the altered
            // copy too, so a changed nonce byte is also tried.
            altered[i] = char(altered[i] ^ 0x40);
            QVERIFY_THROWS_EXCEPTION(Crypto::AuthenticationError,
                                     RelayCrypto::open(altered.mid(29), channel.requestKey, altered.mid(17, 12), aad));
        }
        // Only the aad changes here: the key, nonce and ciphertext are the untouched ones, yet
        // another device id must fail.
        RelayChannel other = channel;
        other.deviceID[0] = 'x';
        QVERIFY_THROWS_EXCEPTION(Crypto::AuthenticationError,
                                 RelayCrypto::open(envelope.bytes.mid(29), channel.requestKey, envelope.nonce,
                                                   RelayCrypto::aad(other.hostID, other.deviceID, RelayCrypto::requestWord)));
    }

    void replyRoundTripsWhateverTheRecordBoundaries_data()
    {
        QTest::addColumn<QList<int>>("sizes");
        // The sizes list the non-final records; the final record takes the rest.
        QTest::newRow("one final record") << QList<int>{};
        // {7} ends the first record after the length field and three bytes of JSON.
        QTest::newRow("header split across two records") << QList<int>{7};
        // kHeader is 58 bytes, so the header ends at byte 62, inside the second record (bytes 20
        // to 79).
        QTest::newRow("header end and body start share a record") << QList<int>{20, 60};
        // A zero-length record with counter 0 must open and add nothing.
        QTest::newRow("an empty record in between") << QList<int>{0, 30};
    }
    void replyRoundTripsWhateverTheRecordBoundaries()
    {
        QFETCH(QList<int>, sizes);
        const RelayChannel channel = testChannel();
        const QByteArray body = "{\"ok\":true,\"text\":\"数据\"}\n";
        const QByteArray data = framed(replyPlaintext(kHeader, body), sizes, channel, kNonce);
        const auto reply = RelayCrypto::reply(data, channel, kNonce);
        QCOMPARE(reply.status, 201);
        QCOMPARE(reply.body, body);
        // Only kHeader's two headers come back, the etag with plain quotes.
        QCOMPARE(reply.headers.size(), 2);
        QVERIFY(reply.headers.contains(qMakePair(QByteArray("etag"), QByteArray("\"v2\""))));
    }

    void replyRejectsFaultyStreams_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<Failure>("failure");
        const RelayChannel channel = testChannel();
        const QByteArray key = RelayCrypto::recordKey(channel, kNonce);
        const QByteArray plain = replyPlaintext(kHeader, "body");
        const QByteArray good = framed(plain, {10}, channel, kNonce);
        // The whole plaintext in one final record, the base for rows that change its flag or
        // append to it.
        const QByteArray finalOnly = RelayCrypto::sealRecord(plain, 0, true, key, channel);
        auto withFlag = [&](char flag) {
            QByteArray out = finalOnly;
            // Byte 4 is the flag byte after the four-byte length.
            out[4] = flag;
            return out;
        };
        QTest::newRow("empty") << QByteArray() << Failure::malformed;
        QTest::newRow("short record header") << good.left(3) << Failure::malformed;
        // A record length of 15 is shorter than the 16-byte tag.
        QTest::newRow("record below 16 bytes") << (be32(15) + '\x01' + QByteArray(15, 'x')) << Failure::malformed;
        QTest::newRow("truncated record") << good.left(good.size() - 1) << Failure::malformed;
        QTest::newRow("a record after the final one") << (finalOnly + RelayCrypto::sealRecord("x", 1, true, key, channel))
                                                      << Failure::malformed;
        QTest::newRow("a byte after the final record") << (finalOnly + 'x') << Failure::malformed;
        QTest::newRow("no final record") << RelayCrypto::sealRecord(plain, 0, false, key, channel) << Failure::malformed;
        // A flag byte of 2 is not taken as final and is refused as malformed.
        QTest::newRow("flag 2 is not final") << RelayCrypto::sealRecord(plain, 0, false, key, channel).replace(4, 1, "\x02")
                                             << Failure::malformed;
        // The flag is checked by authentication, so clearing it on a sealed final record fails to
        // open.
        QTest::newRow("final flag cleared") << withFlag(0) << Failure::authentication;
        // 31 bytes is the first record: a 5-byte head, 10 plaintext bytes and a 16-byte tag.
        // Swapped, each record sits at the wrong place in the stream and fails authentication.
        QTest::newRow("records swapped") << (framed(plain, {10}, channel, kNonce).mid(31) +
                                             framed(plain, {10}, channel, kNonce).left(31))
                                         << Failure::authentication;
        // Only the 5-byte head is given: a length one above maxRecordLength is refused on its own.
        QTest::newRow("record length above the cap")
            << (be32(quint32(RelayCrypto::maxRecordLength + 1)) + '\x01') << Failure::malformed;
        // The plaintext is two bytes, too short for the four-byte header length.
        QTest::newRow("plaintext shorter than its length field")
            << RelayCrypto::sealRecord("\x00\x00", 0, true, key, channel) << Failure::malformed;
        // The length field promises 50 bytes of header JSON, but the JSON that follows is 14
        // bytes.
        QTest::newRow("header cut off")
            << RelayCrypto::sealRecord(be32(50) + "{\"status\":200}", 0, true, key, channel) << Failure::malformed;
        QTest::newRow("header not an object") << RelayCrypto::sealRecord(replyPlaintext("[200]", ""), 0, true, key, channel)
                                              << Failure::malformed;
        QTest::newRow("status not an integer")
            << RelayCrypto::sealRecord(replyPlaintext("{\"status\":200.5}", ""), 0, true, key, channel)
            << Failure::malformed;
        QTest::newRow("status a string")
            << RelayCrypto::sealRecord(replyPlaintext("{\"status\":\"200\"}", ""), 0, true, key, channel)
            << Failure::malformed;
        // JSON that does not parse surfaces as a DecodingError, not as a RelayError.
        QTest::newRow("header not JSON") << RelayCrypto::sealRecord(replyPlaintext("{status", ""), 0, true, key, channel)
                                         << Failure::decoding;
    }
    void replyRejectsFaultyStreams()
    {
        QFETCH(QByteArray, data);
        QFETCH(Failure, failure);
        const RelayChannel channel = testChannel();
        try {
            RelayCrypto::reply(data, channel, kNonce);
            QFAIL("a faulty reply was accepted");
        } catch (const RelayError &e) {
            QCOMPARE(failure, Failure::malformed);
            QCOMPARE(e.kind(), RelayError::Kind::malformed);
        } catch (const Crypto::AuthenticationError &) {
            QCOMPARE(failure, Failure::authentication);
        } catch (const DecodingError &) {
            QCOMPARE(failure, Failure::decoding);
        }
    }

    void readerFailsAtOnceOnAnOversizedRecord()
    {
        // Only the 5 header bytes have arrived: the reader must not wait for
        // (and buffer) the gigabytes the length promises.
        RelayRecordReader reader(testChannel(), kNonce);
        // A length near 4 GiB fails on the head alone. Exactly maxRecordLength is accepted, and
        // the reader returns nothing while it waits for the record.
        QVERIFY_THROWS_EXCEPTION(RelayError, reader.feed(be32(0xFFFFFFF0u) + '\x00'));
        RelayRecordReader atCap(testChannel(), kNonce);
        QVERIFY(atCap.feed(be32(quint32(RelayCrypto::maxRecordLength)) + '\x00').isEmpty());
    }

    void readerRejectsTheSameFaultsIncrementally_data()
    {
        QTest::addColumn<QByteArray>("data");
        const RelayChannel channel = testChannel();
        const QByteArray key = RelayCrypto::recordKey(channel, kNonce);
        const QByteArray finalOnly = RelayCrypto::sealRecord(replyPlaintext(kHeader, "b"), 0, true, key, channel);
        // A head with length 3, below the tag size, must be refused as soon as it is read.
        QTest::newRow("record below 16 bytes") << (be32(3) + '\x00' + "abc");
        QTest::newRow("a record after the final one") << (finalOnly + RelayCrypto::sealRecord("x", 1, true, key, channel));
        QTest::newRow("a byte after the final record") << (finalOnly + '\x00');
    }
    void readerRejectsTheSameFaultsIncrementally()
    {
        QFETCH(QByteArray, data);
        RelayRecordReader reader(testChannel(), kNonce);
        QVERIFY_THROWS_EXCEPTION(RelayError, reader.feed(data));
    }

    void readerYieldsTheSameFedByteByByte()
    {
        const RelayChannel channel = testChannel();
        const QByteArray plain = replyPlaintext(kHeader, QByteArray(40000, 'z') + "\nend\n");
        // Five non-final records of 3, 100, 0, 20000 and 17 bytes plus the final rest make six
        // records. The bulk feed yields six pieces, the empty one included, that rejoin into the
        // plaintext.
        const QByteArray data = framed(plain, {3, 100, 0, 20000, 17}, channel, kNonce);
        RelayRecordReader bulk(channel, kNonce);
        const QList<QByteArray> all = bulk.feed(data);
        QVERIFY(bulk.finished());
        QCOMPARE(all.size(), 6);
        QCOMPARE(all.join(), plain);

        RelayRecordReader single(channel, kNonce);
        QList<QByteArray> one;
        // Fed byte by byte, the reader returns a piece only when a record completes. The pieces
        // must equal the bulk ones, the empty record's piece included.
        for (char byte : data)
            if (auto out = single.feed(quint8(byte)))
                one.append(*out);
        QVERIFY(single.finished());
        QCOMPARE(one, all);
        QVERIFY(single.feed(QByteArray()).isEmpty()); // an empty feed after the end is harmless
        // Any byte after the final record is refused.
        QVERIFY_THROWS_EXCEPTION(RelayError, single.feed(QByteArray("x")));
    }

    void readerAppendsTheSameWhateverThePieces_data()
    {
        QTest::addColumn<int>("piece");
        QTest::newRow("byte by byte") << 1;
        QTest::newRow("cut inside record heads") << 3;
        QTest::newRow("odd pieces") << 4093;
        QTest::newRow("socket-sized pieces") << 16384;
        // A piece larger than the stream feeds it all in one call, since mid stops at the end.
        QTest::newRow("all at once") << (1 << 30);
    }
    void readerAppendsTheSameWhateverThePieces()
    {
        QFETCH(int, piece);
        const RelayChannel channel = testChannel();
        const QByteArray plain = replyPlaintext(kHeader, QByteArray(40000, 'z') + "\nend\n");
        const QByteArray data = framed(plain, {3, 100, 0, 20000, 17}, channel, kNonce);
        // The same buffer serves two replies in a row; what it held stays.
        QByteArray out = "kept:";
        for (int reply = 0; reply < 2; ++reply) {
            RelayRecordReader reader(channel, kNonce);
            // Cutting back to 5 bytes keeps "kept:" and drops the previous reply, so both rounds
            // start alike.
            out.resize(5);
            qsizetype appended = 0;
            for (qsizetype at = 0; at < data.size(); at += piece)
                appended += reader.feed(data.mid(at, piece), out);
            QVERIFY(reader.finished());
            QCOMPARE(appended, plain.size());
            QCOMPARE(out, "kept:" + plain);
        }
    }

    void aRecordThatDoesNotOpenAddsNothing()
    {
        const RelayChannel channel = testChannel();
        const QByteArray plain = replyPlaintext(kHeader, "payload that spans two records");
        QByteArray data = framed(plain, {9}, channel, kNonce);
        // Three bytes from the end lies in the final record's tag.
        data[data.size() - 3] = char(data.at(data.size() - 3) ^ 0x20); // inside the final record
        RelayRecordReader reader(channel, kNonce);
        QByteArray out;
        QVERIFY_THROWS_EXCEPTION(Crypto::AuthenticationError, reader.feed(data, out));
        // The first record's 9 bytes were appended before the final record failed; the failed
        // record adds none.
        QCOMPARE(out, plain.left(9));
    }

    void tamperingWithAnyReplyByteOrKeyIsRejected()
    {
        const RelayChannel channel = testChannel();
        const QByteArray data = framed(replyPlaintext(kHeader, "payload"), {9}, channel, kNonce);
        // Every byte, record heads included, flipped in turn must be refused, either as malformed
        // or as failing authentication.
        for (qsizetype i = 0; i < data.size(); ++i) {
            QByteArray altered = data;
            altered[i] = char(altered[i] ^ 0x01);
            bool rejected = false;
            try {
                RelayCrypto::reply(altered, channel, kNonce);
            } catch (const RelayError &) {
                rejected = true;
            } catch (const Crypto::AuthenticationError &) {
                rejected = true;
            }
            QVERIFY2(rejected, qPrintable(QStringLiteral("byte %1 altered unnoticed").arg(i)));
        }
        RelayChannel otherDevice = channel;
        // A different reply key, and below it a different nonce, must both make the untouched
        // stream fail authentication.
        otherDevice.replyKey[5] = 'x';
        QVERIFY_THROWS_EXCEPTION(Crypto::AuthenticationError, RelayCrypto::reply(data, otherDevice, kNonce));
        QByteArray otherNonce = kNonce;
        otherNonce[0] = 9;
        QVERIFY_THROWS_EXCEPTION(Crypto::AuthenticationError, RelayCrypto::reply(data, channel, otherNonce));
    }

    void replyHeaderWithoutHeaderMapGivesNone()
    {
        const RelayChannel channel = testChannel();
        // A header with no headers map, or one whose value is not a string, gives no headers at
        // all, while the status is still read.
        for (const QByteArray &header : {QByteArray("{\"status\":404}"), QByteArray("{\"status\":404,\"headers\":{\"a\":1}}")}) {
            const auto reply = RelayCrypto::reply(framed(replyPlaintext(header, "{}"), {}, channel, kNonce), channel, kNonce);
            QCOMPARE(reply.status, 404);
            QVERIFY(reply.headers.isEmpty());
        }
    }

    void relayFailuresMapToTheirKinds_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<RelayError::Kind>("kind");
        // An error code in the body decides the kind first, so relay-quota wins even over a 404.
        QTest::newRow("quota by code") << 503 << QByteArray("{\"error\":\"relay-quota\"}") << RelayError::Kind::quota;
        QTest::newRow("503 host-offline") << 503 << QByteArray("{\"error\":\"host-offline\"}") << RelayError::Kind::hostOffline;
        // Without a quota code, 502, 503 and 504 mean the host is offline, whatever the body
        // holds.
        QTest::newRow("503 no body") << 503 << QByteArray() << RelayError::Kind::hostOffline;
        QTest::newRow("502") << 502 << QByteArray("<html>") << RelayError::Kind::hostOffline;
        QTest::newRow("504") << 504 << QByteArray() << RelayError::Kind::hostOffline;
        QTest::newRow("429") << 429 << QByteArray() << RelayError::Kind::busy;
        QTest::newRow("413") << 413 << QByteArray() << RelayError::Kind::tooLarge;
        // A 404 without a code reads as rejected; 429 reads as busy and 413 as too large.
        QTest::newRow("404") << 404 << QByteArray() << RelayError::Kind::rejected;
        QTest::newRow("quota code wins over status") << 404 << QByteArray("{\"error\":\"relay-quota\"}")
                                                     << RelayError::Kind::quota;
    }
    void relayFailuresMapToTheirKinds()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(RelayError::Kind, kind);
        QCOMPARE(RelayCrypto::failure(status, body).kind(), kind);
    }

    void protocolConstantsHaveTheirLengths()
    {
        // These words are part of what is sealed; requestWord goes into the aad above. Pinning
        // their lengths catches an edit to any of them.
        QCOMPARE(qstrlen(RelayCrypto::label), 18u);
        QCOMPARE(qstrlen(RelayCrypto::requestWord), 7u);
        QCOMPARE(qstrlen(RelayCrypto::replyWord), 5u);
        QCOMPARE(qstrlen(RelayCrypto::finalReplyWord), 11u);
        QCOMPARE(qstrlen(RelayCrypto::recordInfo), 25u);
    }
};

} // namespace testrelaycrypto

QTEST_GUILESS_MAIN(testrelaycrypto::TestRelayCrypto)
#include "TestRelayCrypto.moc"
