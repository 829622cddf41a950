/*
 * Implements the host's half of the record format: reading an opened request and sealing the
 * records of a reply. aad and derive put the protocol label in front of every binding and key
 * name. A ReplyWriter derives one key per reply from the device's reply key and the envelope's
 * nonce, then seals records under a counter nonce. whole cuts a head and body into records, and
 * only the last is marked final.
 */
#include "SealedFormat.h"

#include "platform/Crypto.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

namespace SealedFormat {
// The plain concatenation of the label, the host identifier, the word and the device identifier,
// with no separators.
QByteArray aad(const QString &hostID, const QByteArray &device, const char *word)
{
    return QByteArray(label) + hostID.toUtf8() + QByteArray(word) + device;
}

// HKDF-SHA256 to 32 bytes, with the info set to the label, a space, and the name.
QByteArray derive(const QByteArray &secret, const QByteArray &salt, const char *name)
{
    return Crypto::hkdfSha256(secret, salt, QByteArray(label) + ' ' + QByteArray(name), 32);
}

// Expects a 4-byte big-endian length, then that many bytes of JSON, then the body. For example, a
// length field of 40 in a plaintext of 100 bytes takes bytes 4 to 43 as JSON and leaves 56 bytes
// of body. A length larger than what follows, a non-object, an empty method, or a path without a
// leading '/' all give none.
std::optional<InnerRequest> parseRequest(const QByteArray &plaintext)
{
    if (plaintext.size() < 4)
        return std::nullopt;
    const qint64 length = qFromBigEndian<quint32>(plaintext.constData());
    if (plaintext.size() < 4 + length)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(plaintext.mid(4, length));
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QString method = object.value(QLatin1String("method")).toString();
    const QString path = object.value(QLatin1String("path")).toString();
    if (method.isEmpty() || !path.startsWith(u'/'))
        return std::nullopt;
    InnerRequest request;
    request.method = method.toUtf8();
    request.target = path.toStdString();
    const QJsonObject headers = object.value(QLatin1String("headers")).toObject();
    for (auto it = headers.begin(); it != headers.end(); ++it)
        request.headers.insert(it.key().toUtf8().toLower(), it.value().toString().toUtf8());
    request.body = plaintext.mid(4 + length);
    return request;
}

ReplyWriter::ReplyWriter(const QString &hostID, const QByteArray &deviceID, const QByteArray &replyKey,
                         const QByteArray &requestNonce)
    : m_hostID(hostID), m_deviceID(deviceID),
      m_key(Crypto::hkdfSha256(replyKey, requestNonce, QByteArray(recordInfo), 32))
{
}

// Frames one record as a 4-byte big-endian sealed length, a 1-byte final flag, then the ciphertext
// and tag. The nonce is 4 zero bytes followed by the 8-byte counter, which rises with every record
// of this writer. The final flag also picks the aad word, so it is bound into the tag. For
// example, 10 bytes of plaintext give a record of 5 + 10 + tag bytes.
QByteArray ReplyWriter::record(const QByteArray &plaintext, bool final)
{
    QByteArray nonce(12, '\0');
    qToBigEndian(m_counter++, nonce.data() + 4);
    // Sealed straight into the framed record: no second buffer and copy.
    QByteArray out(5 + plaintext.size() + Crypto::chachaTagLength, Qt::Uninitialized);
    qToBigEndian(quint32(plaintext.size() + Crypto::chachaTagLength), out.data());
    out[4] = final ? char(1) : char(0);
    Crypto::chachaSealInto(plaintext.constData(), plaintext.size(), m_key, nonce,
                           aad(m_hostID, m_deviceID, final ? finalReplyWord : replyWord), out.data() + 5,
                           out.data() + 5 + plaintext.size());
    return out;
}

// Static: it seals nothing and does not touch the counter. The caller passes its output to
// record().
QByteArray ReplyWriter::head(int status, const QHash<QByteArray, QByteArray> &headers)
{
    QJsonObject map;
    for (auto it = headers.begin(); it != headers.end(); ++it)
        map.insert(QString::fromUtf8(it.key()), QString::fromUtf8(it.value()));
    const QByteArray json =
        QJsonDocument(QJsonObject{{QStringLiteral("status"), status}, {QStringLiteral("headers"), map}})
            .toJson(QJsonDocument::Compact);
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian(quint32(json.size()), out.data());
    return out + json;
}

// The loop uses a strict >, so exactly 64 KiB gives one final record. 150 KiB gives two non-final
// 64 KiB records and a final one of 22 KiB. An empty body still gives one final record holding the
// head.
QByteArray ReplyWriter::whole(int status, const QHash<QByteArray, QByteArray> &headers, const QByteArray &body)
{
    const QByteArray plaintext = head(status, headers) + body;
    QByteArray out;
    qsizetype at = 0;
    while (plaintext.size() - at > recordPayload) {
        out += record(plaintext.mid(at, recordPayload), false);
        at += recordPayload;
    }
    out += record(plaintext.mid(at), true);
    return out;
}
} // namespace SealedFormat
