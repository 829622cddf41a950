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

[[noreturn]] void malformed()
{
    throw RelayError(RelayError::Kind::malformed);
}
} // namespace

namespace RelayCrypto {
QByteArray derive(const QByteArray &sharedSecret, const QByteArray &salt, const QByteArray &name)
{
    return Crypto::hkdfSha256(sharedSecret, salt, QByteArray(label) + ' ' + name, 32);
}

QByteArray aad(const QString &hostID, const QByteArray &device, const QByteArray &direction)
{
    return QByteArray(label) + hostID.toUtf8() + direction + device;
}

QByteArray seal(const QByteArray &plaintext, const QByteArray &key, const QByteArray &nonce, const QByteArray &aad)
{
    return Crypto::chachaSeal(plaintext, key, nonce, aad);
}

QByteArray open(const QByteArray &sealed, const QByteArray &key, const QByteArray &nonce, const QByteArray &aad)
{
    if (sealed.size() < Crypto::chachaTagLength)
        malformed();
    return Crypto::chachaOpen(sealed, key, nonce, aad);
}

QByteArray randomNonce()
{
    return Crypto::randomBytes(Crypto::chachaNonceLength);
}

QByteArray request(const QByteArray &method, const QString &path, const HeaderList &headers, const QByteArray &body)
{
    QJsonObject headerObject;
    for (const auto &[name, value] : headers)
        headerObject.insert(QString::fromUtf8(name), QString::fromUtf8(value));
    const QJsonObject object{
        {QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("ts"), Clock::shared().now().toMSecsSinceEpoch()},
        {QStringLiteral("method"), QString::fromUtf8(method)},
        {QStringLiteral("path"), path},
        {QStringLiteral("headers"), headerObject},
    };
    const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
    QByteArray out;
    out.reserve(4 + json.size() + body.size());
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
    QByteArray nonce(12, '\0');
    qToBigEndian(counter, nonce.data() + 4);
    return nonce;
}

QByteArray openRecord(const QByteArray &sealed, quint64 counter, bool final, const QByteArray &key,
                      const RelayChannel &channel)
{
    return open(sealed, key, recordNonce(counter),
                aad(channel.hostID, channel.deviceID, final ? QByteArray(finalReplyWord) : QByteArray(replyWord)));
}

QByteArray sealRecord(const QByteArray &plaintext, quint64 counter, bool final, const QByteArray &key,
                      const RelayChannel &channel)
{
    const QByteArray recordAad =
        aad(channel.hostID, channel.deviceID, final ? QByteArray(finalReplyWord) : QByteArray(replyWord));
    QByteArray out(5 + plaintext.size() + Crypto::chachaTagLength, Qt::Uninitialized);
    qToBigEndian(quint32(plaintext.size() + Crypto::chachaTagLength), out.data());
    out[4] = final ? char(1) : char(0);
    Crypto::chachaSealInto(plaintext.constData(), plaintext.size(), key, recordNonce(counter), recordAad,
                           out.data() + 5, out.data() + 5 + plaintext.size());
    return out;
}

Envelope sealEnvelope(const RelayChannel &channel, const QByteArray &plaintext)
{
    Envelope envelope;
    envelope.nonce = randomNonce();
    // Sealed straight into the envelope: one buffer of the body's size, not
    // two and a copy.
    const qsizetype head = 1 + channel.deviceID.size() + envelope.nonce.size();
    envelope.bytes = QByteArray(head + plaintext.size() + Crypto::chachaTagLength, Qt::Uninitialized);
    char *out = envelope.bytes.data();
    out[0] = kindDevice;
    std::memcpy(out + 1, channel.deviceID.constData(), size_t(channel.deviceID.size()));
    std::memcpy(out + 1 + channel.deviceID.size(), envelope.nonce.constData(), size_t(envelope.nonce.size()));
    Crypto::chachaSealInto(plaintext.constData(), plaintext.size(), channel.requestKey, envelope.nonce,
                           aad(channel.hostID, channel.deviceID, requestWord), out + head,
                           out + head + plaintext.size());
    return envelope;
}

std::optional<Reply> replyHead(const QByteArray &plaintext, qsizetype *headerEnd)
{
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
    if (!status.isDouble() || status.toDouble() != double(qint64(status.toDouble())))
        malformed();
    Reply reply;
    reply.status = int(status.toDouble());
    const QJsonValue headers = object.value(QLatin1String("headers"));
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
    for (const QByteArray &part : reader.feed(data))
        plaintext += part;
    if (!reader.finished())
        malformed();
    qsizetype headerEnd = 0;
    std::optional<Reply> head = replyHead(plaintext, &headerEnd);
    if (!head)
        malformed();
    head->body = plaintext.mid(headerEnd);
    return *head;
}

RelayError failure(int status, const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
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
    QList<QByteArray> out;
    if (data.isEmpty())
        return out;
    if (m_finished)
        malformed();
    m_buffer += data;
    for (;;) {
        if (!m_header) {
            if (m_buffer.size() - m_offset < 5)
                break;
            const qint64 length = readLength(m_buffer.constData() + m_offset);
            if (length < 16 || length > RelayCrypto::maxRecordLength)
                malformed();
            const bool final = m_buffer.at(m_offset + 4) == 1;
            m_offset += 5;
            m_header = std::make_pair(length, final);
        }
        const qint64 length = m_header->first;
        if (m_buffer.size() - m_offset < length)
            break;
        const bool final = m_header->second;
        out.append(RelayCrypto::openRecord(m_buffer.mid(m_offset, length), m_counter, final, m_key, m_channel));
        m_offset += length;
        m_counter += 1;
        m_finished = final;
        m_header.reset();
        if (final) {
            if (m_offset < m_buffer.size())
                malformed();
            break;
        }
    }
    if (m_offset > 0 && (m_offset == m_buffer.size() || m_offset >= 16384 || 2 * m_offset >= m_buffer.size())) {
        m_buffer.remove(0, m_offset);
        m_offset = 0;
    }
    return out;
}

std::optional<QByteArray> RelayRecordReader::feed(quint8 byte)
{
    QList<QByteArray> out = feed(QByteArray(1, char(byte)));
    if (out.isEmpty())
        return std::nullopt;
    return out.first();
}
