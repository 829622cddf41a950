#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>
#include <string>

// The host's side of the sealed transport: opening request envelopes and
// writing record-framed replies. The constants are those of the protocol and
// must match the application's.
namespace SealedFormat {
inline constexpr char label[] = "virurevor-relay-v1";
inline constexpr char requestWord[] = "request";
inline constexpr char replyWord[] = "reply";
inline constexpr char finalReplyWord[] = "reply-final";
inline constexpr char recordInfo[] = "virurevor-relay-v1 record";
// Records are cut at this size so that a reader never holds much before it
// can authenticate.
inline constexpr qsizetype recordPayload = 64 * 1024;

QByteArray aad(const QString &hostID, const QByteArray &device, const char *word);
QByteArray derive(const QByteArray &secret, const QByteArray &salt, const char *name);

struct InnerRequest
{
    QByteArray method;
    std::string target; // "/api/...?..."
    QHash<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
};
// Reads the opened plaintext; none when it is not of the request form.
std::optional<InnerRequest> parseRequest(const QByteArray &plaintext);

// Writes the records of one reply: key from the device's reply key and the
// envelope's nonce, counter from 0.
class ReplyWriter final
{
public:
    ReplyWriter(const QString &hostID, const QByteArray &deviceID, const QByteArray &replyKey,
                const QByteArray &requestNonce);
    QByteArray record(const QByteArray &plaintext, bool final);
    // The reply head: [u32 BE length ‖ {"status","headers"}].
    static QByteArray head(int status, const QHash<QByteArray, QByteArray> &headers);
    // A whole reply in records of at most `recordPayload` bytes.
    QByteArray whole(int status, const QHash<QByteArray, QByteArray> &headers, const QByteArray &body);

private:
    QString m_hostID;
    QByteArray m_deviceID;
    QByteArray m_key;
    quint64 m_counter = 0;
};
} // namespace SealedFormat
