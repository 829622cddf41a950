/*
 * Builds and opens a pairing's sealed channel: requests are sealed into envelopes under the
 * channel's request key, and replies are read as length-framed records under a key derived from
 * the reply key and that request's envelope nonce. Each record's nonce is the reader's count of
 * records opened so far, so records open only in the order they were written, and the aad binds
 * every box to host, device and direction, with its own word for the final record.
 * RelayRecordReader carries a split header, a cut record, the counter and a finished flag across
 * feed calls; reply() runs one reader over a whole body, then replyHead.
 */
#include "relay/RelayCrypto.h"

#include "platform/Clock.h"
#include "platform/Crypto.h"
#include "platform/JsonReader.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <QtEndian>
#include <cstring>

namespace {
// Reads 4 bytes as an unsigned big-endian count; callers make sure 4 bytes are there first.
quint32 readLength(const char *at)
{
    return qFromBigEndian<quint32>(at);
}

QByteArray bigEndian32(quint32 value)
{
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian(value, out.data());
    return out;
}

// Every framing or shape check below ends here; it never returns, so callers need no value after
// it.
[[noreturn]] void malformed()
{
    throw RelayError(RelayError::Kind::malformed);
}
} // namespace

namespace RelayCrypto {
QByteArray derive(const QByteArray &sharedSecret, const QByteArray &salt, const QByteArray &name)
{
    // The info is the label, one space, then the name, so each name gives its own 32-byte key from
    // the same secret and salt.
    return Crypto::hkdfSha256(sharedSecret, salt, QByteArray(label) + ' ' + name, 32);
}

QByteArray aad(const QString &hostID, const QByteArray &device, const QByteArray &direction)
{
    const QByteArray host = hostID.toUtf8();
    QByteArray out;
    // sizeof label counts the terminating NUL, hence the minus one; the aad is label, host,
    // direction and device end to end, with no separators.
    out.reserve(qsizetype(sizeof label) - 1 + host.size() + direction.size() + device.size());
    out.append(label, qsizetype(sizeof label) - 1).append(host).append(direction).append(device);
    return out;
}

QByteArray seal(const QByteArray &plaintext, const QByteArray &key, const QByteArray &nonce, const QByteArray &aad)
{
    return Crypto::chachaSeal(plaintext, key, nonce, aad);
}

QByteArray open(const QByteArray &sealed, const QByteArray &key, const QByteArray &nonce, const QByteArray &aad)
{
    // A box shorter than the 16-byte tag cannot hold one, so it is rejected as malformed before
    // the cipher sees it.
    if (sealed.size() < Crypto::chachaTagLength)
        malformed();
    return Crypto::chachaOpen(sealed, key, nonce, aad);
}

QByteArray randomNonce()
{
    return Crypto::randomBytes(Crypto::chachaNonceLength);
}

} // namespace RelayCrypto

namespace {
QByteArray requestHead(const QByteArray &method, const QString &path, const HeaderList &headers)
{
    QJsonObject headerObject;
    for (const auto &[name, value] : headers)
        headerObject.insert(QString::fromUtf8(name), QString::fromUtf8(value));
    // A fresh uppercase UUID and the clock's milliseconds make each head distinct, even for two
    // requests with the same method, path and headers.
    const QJsonObject object{
        {QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("ts"), Clock::shared().now().toMSecsSinceEpoch()},
        {QStringLiteral("method"), QString::fromUtf8(method)},
        {QStringLiteral("path"), path},
        {QStringLiteral("headers"), headerObject},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// kind ‖ device id ‖ nonce at the start of `out`; returns where the sealed
// part begins.
qsizetype writeEnvelopeHead(char *out, const RelayChannel &channel, const QByteArray &nonce)
{
    // The caller sizes `out` for the head; with a 16-byte device id and a 12-byte nonce the sealed
    // part begins at 29.
    out[0] = RelayCrypto::kindDevice;
    std::memcpy(out + 1, channel.deviceID.constData(), size_t(channel.deviceID.size()));
    std::memcpy(out + 1 + channel.deviceID.size(), nonce.constData(), size_t(nonce.size()));
    return 1 + channel.deviceID.size() + nonce.size();
}

QByteArray recordAad(const RelayChannel &channel, bool final)
{
    // A record sealed as final does not open under the non-final aad, nor the reverse, so the flag
    // byte is bound to the record.
    return RelayCrypto::aad(channel.hostID, channel.deviceID,
                            final ? QByteArray(RelayCrypto::finalReplyWord) : QByteArray(RelayCrypto::replyWord));
}
} // namespace

namespace RelayCrypto {
QByteArray request(const QByteArray &method, const QString &path, const HeaderList &headers, const QByteArray &body)
{
    const QByteArray json = requestHead(method, path, headers);
    QByteArray out;
    out.reserve(4 + json.size() + body.size());
    // The head's length goes first so a reader can tell where the JSON ends and the body begins.
    out += bigEndian32(quint32(json.size()));
    out += json;
    out += body;
    return out;
}

QByteArray recordKey(const RelayChannel &channel, const QByteArray &requestNonce)
{
    return Crypto::hkdfSha256(channel.replyKey, requestNonce, QByteArray(recordInfo), 32);
}

QByteArray recordNonce(quint64 counter)
{
    // Four zero bytes, then the counter as u64 big-endian: counter 1 gives eleven zero bytes and a
    // last byte of 1.
    QByteArray nonce(12, '\0');
    qToBigEndian(counter, nonce.data() + 4);
    return nonce;
}

QByteArray openRecord(const QByteArray &sealed, quint64 counter, bool final, const QByteArray &key,
                      const RelayChannel &channel)
{
    return open(sealed, key, recordNonce(counter), recordAad(channel, final));
}

QByteArray sealRecord(const QByteArray &plaintext, quint64 counter, bool final, const QByteArray &key,
                      const RelayChannel &channel)
{
    QByteArray out;
    appendRecord(out, plaintext.constData(), plaintext.size(), counter, final, key, channel);
    return out;
}

void appendRecord(QByteArray &stream, const char *plaintext, qsizetype size, quint64 counter, bool final,
                  const QByteArray &key, const RelayChannel &channel)
{
    const qsizetype at = stream.size();
    // Grows the stream by the 5 header bytes, the plaintext and the tag: 10 plaintext bytes add 31
    // bytes, and the length field reads 26, the sealed part only.
    stream.resize(at + 5 + size + Crypto::chachaTagLength);
    char *out = stream.data() + at;
    qToBigEndian(quint32(size + Crypto::chachaTagLength), out);
    out[4] = final ? char(1) : char(0);
    // The ciphertext lands right after the header and the tag right after the ciphertext, in the
    // stream's own buffer.
    Crypto::chachaSealInto(plaintext, size, key, recordNonce(counter), recordAad(channel, final), out + 5,
                           out + 5 + size);
}

Envelope sealEnvelope(const RelayChannel &channel, const QByteArray &plaintext)
{
    Envelope envelope;
    sealEnvelope(channel, plaintext, envelope);
    return envelope;
}

void sealEnvelope(const RelayChannel &channel, const QByteArray &plaintext, Envelope &into)
{
    // A fresh random nonce for each seal, handed back in the envelope because the reply's record
    // key is derived from it.
    into.nonce = randomNonce();
    const qsizetype head = 1 + channel.deviceID.size() + into.nonce.size();
    into.bytes.resize(head + plaintext.size() + Crypto::chachaTagLength);
    char *out = into.bytes.data();
    writeEnvelopeHead(out, channel, into.nonce);
    Crypto::chachaSealInto(plaintext.constData(), plaintext.size(), channel.requestKey, into.nonce,
                           aad(channel.hostID, channel.deviceID, requestWord), out + head,
                           out + head + plaintext.size());
}

Envelope sealRequest(const RelayChannel &channel, const QByteArray &method, const QString &path,
                     const HeaderList &headers, const QByteArray &body)
{
    Envelope envelope;
    envelope.nonce = randomNonce();
    const QByteArray json = requestHead(method, path, headers);
    const qsizetype head = 1 + channel.deviceID.size() + envelope.nonce.size();
    const qsizetype size = 4 + json.size() + body.size();
    // One uninitialized buffer for head, length, JSON, body and tag; every byte is written below
    // before it is returned.
    envelope.bytes = QByteArray(head + size + Crypto::chachaTagLength, Qt::Uninitialized);
    char *out = envelope.bytes.data();
    writeEnvelopeHead(out, channel, envelope.nonce);
    char *plain = out + head;
    qToBigEndian(quint32(json.size()), plain);
    std::memcpy(plain + 4, json.constData(), size_t(json.size()));
    if (!body.isEmpty())
        std::memcpy(plain + 4 + json.size(), body.constData(), size_t(body.size()));
    // Sealed in place: input and output are the same pointer, and the tag goes right after the
    // plaintext.
    Crypto::chachaSealInto(plain, size, channel.requestKey, envelope.nonce,
                           aad(channel.hostID, channel.deviceID, requestWord), plain, plain + size);
    return envelope;
}

void openEnvelope(const RelayChannel &channel, const QByteArray &envelope, QByteArray &plaintext)
{
    const qsizetype head = 1 + channel.deviceID.size() + Crypto::chachaNonceLength;
    // Too short for head plus tag, another kind byte, or another device id all throw malformed
    // before any decryption.
    if (envelope.size() < head + Crypto::chachaTagLength || envelope.at(0) != kindDevice ||
        std::memcmp(envelope.constData() + 1, channel.deviceID.constData(), size_t(channel.deviceID.size())) != 0)
        malformed();
    const QByteArray nonce = envelope.mid(1 + channel.deviceID.size(), Crypto::chachaNonceLength);
    // What lies between the head and the last 16 bytes is ciphertext; an envelope of exactly head
    // plus tag opens to an empty plaintext.
    const qsizetype size = envelope.size() - head - Crypto::chachaTagLength;
    plaintext.resize(size);
    Crypto::chachaOpenInto(envelope.constData() + head, size, envelope.constData() + head + size, channel.requestKey,
                           nonce, aad(channel.hostID, channel.deviceID, requestWord), plaintext.data());
}

std::optional<Reply> replyHead(const QByteArray &plaintext, qsizetype *headerEnd)
{
    // Returning none rather than throwing lets a streaming caller try again once more plaintext
    // has arrived.
    if (plaintext.size() < 4)
        return std::nullopt;
    const qint64 length = readLength(plaintext.constData());
    if (plaintext.size() < 4 + length)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(plaintext.mid(4, length), &error);
    if (error.error != QJsonParseError::NoError)
        throw DecodingError(QStringLiteral("reply header"), error.errorString());
    if (!document.isObject())
        malformed();
    const QJsonObject object = document.object();
    const QJsonValue status = object.value(QLatin1String("status"));
    // Status must be a JSON number without a fraction: 200 passes, while 200.5 or the string "200"
    // throw malformed.
    if (!status.isDouble() || status.toDouble() != double(qint64(status.toDouble())))
        malformed();
    Reply reply;
    reply.status = int(status.toDouble());
    const QJsonValue headers = object.value(QLatin1String("headers"));
    // Headers are all or nothing: a missing field, or any value that is not a string, leaves the
    // reply with no headers rather than a partial list.
    if (headers.isObject()) {
        const QJsonObject map = headers.toObject();
        bool allText = true;
        for (auto it = map.begin(); it != map.end(); ++it)
            allText = allText && it.value().isString();
        if (allText)
            for (auto it = map.begin(); it != map.end(); ++it)
                reply.headers.append({it.key().toUtf8(), it.value().toString().toUtf8()});
    }
    if (headerEnd)
        *headerEnd = qsizetype(4 + length);
    return reply;
}

Reply reply(const QByteArray &data, const RelayChannel &channel, const QByteArray &requestNonce)
{
    RelayRecordReader reader(channel, requestNonce);
    QByteArray plaintext;
    plaintext.reserve(data.size());
    reader.feed(data, plaintext);
    // Bytes that stop before a final record are incomplete, so they are rejected even when every
    // record opened.
    if (!reader.finished())
        malformed();
    qsizetype headerEnd = 0;
    std::optional<Reply> head = replyHead(plaintext, &headerEnd);
    if (!head)
        malformed();
    // Everything after the header JSON is the body, possibly empty.
    head->body = plaintext.mid(headerEnd);
    return *head;
}

RelayError failure(int status, const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // The relay's quota error in a JSON body wins over the status; otherwise the status picks the
    // kind, and any status not listed reads as rejected.
    if (document.isObject() && document.object().value(QLatin1String("error")).toString() == u"relay-quota")
        return RelayError(RelayError::Kind::quota);
    switch (status) {
    case 429:
        return RelayError(RelayError::Kind::busy);
    case 413:
        return RelayError(RelayError::Kind::tooLarge);
    case 502:
    case 503:
    case 504:
        return RelayError(RelayError::Kind::hostOffline);
    default:
        return RelayError(RelayError::Kind::rejected);
    }
}
} // namespace RelayCrypto

RelayRecordReader::RelayRecordReader(const RelayChannel &channel, const QByteArray &requestNonce)
    : m_channel(channel), m_key(RelayCrypto::recordKey(channel, requestNonce))
{
}

QList<QByteArray> RelayRecordReader::feed(const QByteArray &data)
{
    QByteArray joined;
    QList<qsizetype> ends;
    take(data.constData(), data.size(), joined, &ends);
    QList<QByteArray> out;
    qsizetype from = 0;
    for (const qsizetype end : ends) {
        // Records of 3 and 5 bytes leave ends 3 and 8, cut here into [0,3) and [3,8).
        out.append(joined.mid(from, end - from));
        from = end;
    }
    return out;
}

std::optional<QByteArray> RelayRecordReader::feed(quint8 byte)
{
    // One byte completes at most one record, so the first entry is the only one.
    QList<QByteArray> out = feed(QByteArray(1, char(byte)));
    if (out.isEmpty())
        return std::nullopt;
    return out.first();
}

qsizetype RelayRecordReader::feed(const QByteArray &data, QByteArray &plaintext)
{
    const qsizetype before = plaintext.size();
    take(data.constData(), data.size(), plaintext, nullptr);
    return plaintext.size() - before;
}

void RelayRecordReader::take(const char *data, qsizetype size, QByteArray &plaintext, QList<qsizetype> *ends)
{
    // An empty piece is accepted even after the final record; any other bytes after it throw.
    if (size == 0)
        return;
    if (m_finished)
        malformed();
    while (size > 0) {
        if (!m_header) {
            // The 5-byte header may arrive split: a piece of 3 bytes leaves the fill at 3 and
            // returns, and the next piece supplies the other 2.
            const int need = int(std::min<qsizetype>(5 - m_headFill, size));
            std::memcpy(m_head + m_headFill, data, size_t(need));
            m_headFill += need;
            data += need;
            size -= need;
            if (m_headFill < 5)
                return;
            m_headFill = 0;
            const qint64 length = readLength(m_head);
            // The length must hold at least the tag and at most the cap, checked before any of the
            // record is buffered.
            if (length < Crypto::chachaTagLength || length > RelayCrypto::maxRecordLength)
                malformed();
            // Only a flag byte of exactly 1 marks the final record; any other value reads as not
            // final.
            m_header = std::make_pair(length, m_head[4] == 1);
        }
        const auto [length, final] = *m_header;
        if (m_partial.isEmpty() && size >= length) {
            // The whole record lies in this piece: opened where it is.
            openInto(data, length, final, plaintext);
            data += length;
            size -= length;
        } else {
            // Copies only what this record still needs; the rest of the piece stays for the next
            // header.
            const qsizetype need = std::min<qsizetype>(length - m_partial.size(), size);
            if (m_partial.capacity() < length)
                m_partial.reserve(length);
            m_partial.append(data, need);
            data += need;
            size -= need;
            if (m_partial.size() < length)
                return;
            openInto(m_partial.constData(), length, final, plaintext);
            // With m_partial empty again, the next record takes the direct path when it arrives
            // whole.
            m_partial.resize(0);
        }
        m_header.reset();
        // The counter is the next record's nonce, so it advances only after a record has opened.
        m_counter += 1;
        // Taken after the append, each end is that record's end offset in the joined buffer.
        if (ends)
            ends->append(plaintext.size());
        if (final) {
            m_finished = true;
            // Bytes left in the same piece after the final record throw, with m_finished already
            // set, so the reader is spent either way.
            if (size > 0)
                malformed();
        }
    }
}

const QByteArray &RelayRecordReader::aadFor(bool final)
{
    // Made when first needed: a short reply is one final record.
    QByteArray &aad = final ? m_finalAad : m_replyAad;
    // A made aad is never empty, since it begins with the label, so empty means not yet made.
    if (aad.isEmpty())
        aad = recordAad(m_channel, final);
    return aad;
}

void RelayRecordReader::openInto(const char *sealed, qint64 length, bool final, QByteArray &plaintext)
{
    const qsizetype at = plaintext.size();
    // The length was checked to be at least the tag, so size is zero or more: a length of 16 is a
    // record with an empty plaintext.
    const qsizetype size = length - Crypto::chachaTagLength;
    plaintext.resize(at + size);
    try {
        Crypto::chachaOpenInto(sealed, size, sealed + size, m_key, RelayCrypto::recordNonce(m_counter),
                               aadFor(final), plaintext.data() + at);
    } catch (...) {
        // The partial write is dropped, so `plaintext` ends where the failing record began, and
        // the exception goes on to the caller.
        plaintext.resize(at);
        throw;
    }
}
